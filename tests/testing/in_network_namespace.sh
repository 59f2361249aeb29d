#!/bin/sh
# Runs a test program in a network namespace of its own, so that what it
# broadcasts and multicasts never reaches the machine's LAN, and so that it
# may take the real discovery ports while other tests run beside it.
#   in_network_namespace.sh <program> [arguments...]
#
# The namespace holds a loopback and a veth pair, v0 with 10.77.0.1/24 and
# the default route (which also carries the limited broadcast and the mDNS
# group), v1 up without an address so that v0 has a carrier. The program
# finds v0's address in TAVOLYN_TEST_NETNS_ADDRESS. Where no such namespace
# can be made (no unprivileged user namespaces, no iproute2), the program
# still runs, with TAVOLYN_TEST_NETNS_UNAVAILABLE telling why, and skips
# the tests that need one.
set -u

if [ "$#" -eq 0 ]; then
  echo "usage: $0 <program> [arguments...]" >&2
  exit 2
fi

address=10.77.0.1

# Only ever run by unshare, inside the new namespace.
inside='
if reason=$( { ip link set lo up &&
               ip link add v0 type veth peer name v1 &&
               ip addr add '"$address"'/24 dev v0 &&
               ip link set v0 up &&
               ip link set v1 up &&
               ip route add default dev v0; } 2>&1 ); then
  export TAVOLYN_TEST_NETNS_ADDRESS='"$address"'
else
  export TAVOLYN_TEST_NETNS_UNAVAILABLE="the private network could not be set up: $reason"
fi
exec "$@"
'

if reason=$(unshare -rn sh -c : 2>&1); then
  exec unshare -rn sh -c "$inside" in_network_namespace "$@"
fi
export TAVOLYN_TEST_NETNS_UNAVAILABLE="no private network namespace (unshare -rn: ${reason:-not available})"
exec "$@"
