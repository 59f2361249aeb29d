/*
 * Finds other terminals on the local network in two ways, and this machine's own address.
 * browse_services sends multicast DNS questions, lets BrowseState gather the answers that
 * DnsReader decodes, and each second asks again for what is still lacking until its time is up.
 * udp_discover_primary sends one datagram and passes the first one that comes back to
 * read_udp_discovery_reply, which checks its JSON. Both block the calling thread on an io_context
 * of their own, so their handlers run on that thread and share local state without a lock. The
 * encode functions build the same message format that DnsReader reads.
 */
#include "sync/discovery.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <map>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "common/log.hpp"
#include "json/reader.hpp"

namespace tavolyn::sync {
namespace {

namespace asio = boost::asio;
using udp = asio::ip::udp;

constexpr const char* kLogTarget = "tavolyn_lib::sync::discovery";
constexpr std::size_t kMaxDatagram = 9000;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// High byte first, the network order of DNS: 0x8400 goes out as 0x84, 0x00.
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v >> 16));
  put16(out, static_cast<std::uint16_t>(v & 0xffff));
}

// Reads a DNS message; every read checks its bounds, so a short or hostile
// datagram ends the parse instead of reading past it.
class DnsReader {
 public:
  explicit DnsReader(std::string_view msg) : msg_(msg) {}
  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  void seek(std::size_t p) { pos_ = p; }

  std::uint16_t u16() {
    if (pos_ + 2 > msg_.size()) return fail();
    auto v = static_cast<std::uint16_t>((byte(pos_) << 8) | byte(pos_ + 1));
    pos_ += 2;
    return v;
  }
  std::uint32_t u32() {
    // The high half is read in a statement of its own, because the two operands of | may be
    // evaluated in either order.
    std::uint32_t hi = u16();
    return (hi << 16) | u16();
  }
  std::string_view bytes(std::size_t n) {
    if (pos_ + n > msg_.size()) {
      fail();
      return {};
    }
    auto v = msg_.substr(pos_, n);
    pos_ += n;
    return v;
  }
  // A name, following compression pointers (at most 32 jumps).
  std::string name() {
    std::string out;
    // p walks the name while pos_ waits for the place where the name ends in its own record: after
    // the zero byte, or after the first pointer. Later pointers lead elsewhere in the message and
    // must not move pos_.
    std::size_t p = pos_;
    bool jumped = false;
    // Only jumps count towards the limit. Labels move p forward and so end at the message's edge,
    // while pointers could form a circle.
    for (int jumps = 0; jumps < 32;) {
      if (p >= msg_.size()) return fail(), std::string();
      unsigned len = byte(p);
      if (len == 0) {
        if (!jumped) pos_ = p + 1;
        return out.empty() ? "." : out;
      }
      if ((len & 0xc0) == 0xc0) {
        if (p + 1 >= msg_.size()) return fail(), std::string();
        // The low 14 bits are an offset from the start of the message: the bytes 0xC0 0x0C give
        // 12, the first byte after the header.
        std::size_t target = ((len & 0x3f) << 8) | byte(p + 1);
        if (!jumped) pos_ = p + 2;
        jumped = true;
        p = target;
        ++jumps;
        continue;
      }
      if (p + 1 + len > msg_.size()) return fail(), std::string();
      out.append(msg_.substr(p + 1, len));
      out += '.';
      p += 1 + len;
    }
    return fail(), std::string();
  }

 private:
  unsigned byte(std::size_t p) const { return static_cast<unsigned char>(msg_[p]); }
  // Moves to the end as well as clearing ok_, so the reads that follow fail too and a caller may
  // check once after several of them. A seek moves the position again but leaves ok_ false.
  std::uint16_t fail() {
    ok_ = false;
    pos_ = msg_.size();
    return 0;
  }
  std::string_view msg_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// What the answers have told so far, keyed by lower-case names.
struct BrowseState {
  std::vector<std::string> instances;  // in the order first announced
  std::map<std::string, std::string> instance_names;
  std::map<std::string, std::pair<std::uint16_t, std::string>> srv;  // instance -> port, host
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> txt;
  std::map<std::string, std::vector<std::string>> addresses;  // host -> addresses

  // Merges one datagram into the state. Answer, authority and additional records are treated
  // alike, so a record counts wherever it stands; a datagram cut short keeps what was read before
  // the cut.
  void take(std::string_view datagram, const std::string& service_type) {
    DnsReader r(datagram);
    r.u16();  // id
    r.u16();  // flags
    unsigned qd = r.u16(), an = r.u16(), ns = r.u16(), ar = r.u16();
    for (unsigned i = 0; i < qd && r.ok(); ++i) {
      r.name();
      r.u32();
    }
    for (unsigned i = 0; i < an + ns + ar && r.ok(); ++i) {
      std::string name = lower(r.name());
      std::uint16_t type = r.u16();
      r.u16();  // class (with the cache-flush bit)
      std::uint32_t ttl = r.u32();
      std::uint16_t len = r.u16();
      std::size_t start = r.pos();
      std::string_view rdata = r.bytes(len);
      if (!r.ok()) break;
      std::size_t end = start + len;
      if (type == kDnsPtr && name == lower(service_type)) {
        // A name inside the data may point back into the message, so it is read from the whole
        // message at the data's start, not from the rdata view.
        r.seek(start);
        std::string instance = r.name();
        std::string key = lower(instance);
        auto it = std::find(instances.begin(), instances.end(), key);
        // A time to live of 0 is a goodbye. Only the instance leaves the list; its port and texts
        // stay stored and serve again if it is announced later.
        if (ttl == 0) {
          if (it != instances.end()) instances.erase(it);
        } else if (it == instances.end()) {
          instances.push_back(key);
          instance_names[key] = instance;
        }
      } else if (type == kDnsSrv && len >= 7) {
        // Skips priority and weight, 2 bytes each. The least length of 7 is those 4, the port's 2
        // and the single zero byte of an empty name.
        r.seek(start + 4);
        std::uint16_t port = r.u16();
        srv[name] = {port, lower(r.name())};
      } else if (type == kDnsTxt) {
        auto& entries = txt[name];
        entries.clear();
        for (std::size_t p = 0; p < rdata.size();) {
          std::size_t n = static_cast<unsigned char>(rdata[p]);
          // p is below the size here, so the subtraction cannot wrap, and a length byte that
          // claims too much yields just the rest. With 5 bytes of data and a first length of 9,
          // the entry is the 4 bytes after it, and p = 10 ends the loop.
          std::string_view entry = rdata.substr(p + 1, std::min(n, rdata.size() - p - 1));
          p += 1 + n;
          if (entry.empty()) continue;
          auto eq = entry.find('=');
          // Splits at the first '=', so "a=b=c" gives "a" and "b=c"; without one, the whole entry
          // is the key and the value is empty.
          entries.emplace_back(std::string(entry.substr(0, eq)),
                               eq == std::string_view::npos ? std::string() : std::string(entry.substr(eq + 1)));
        }
      } else if ((type == kDnsA && len == 4) || (type == kDnsAaaa && len == 16)) {
        std::string text;
        if (type == kDnsA) {
          asio::ip::address_v4::bytes_type b;
          std::copy(rdata.begin(), rdata.end(), b.begin());
          text = asio::ip::address_v4(b).to_string();
        } else {
          asio::ip::address_v6::bytes_type b;
          std::copy(rdata.begin(), rdata.end(), b.begin());
          text = asio::ip::address_v6(b).to_string();
        }
        auto& list = addresses[name];
        if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
      }
      // The next record begins at this one's stated end, wherever the name reads above have left
      // the position.
      r.seek(end);
    }
  }

  // Questions for what is still unknown: the service type always, then SRV
  // and TXT of instances and the addresses of their hosts.
  std::vector<std::pair<std::string, std::uint16_t>> questions(const std::string& service_type) const {
    std::vector<std::pair<std::string, std::uint16_t>> q{{service_type, kDnsPtr}};
    for (const auto& key : instances) {
      const std::string& name = instance_names.at(key);
      auto s = srv.find(key);
      if (s == srv.end()) q.emplace_back(name, kDnsSrv);
      if (!txt.contains(key)) q.emplace_back(name, kDnsTxt);
      if (s != srv.end() && !addresses.contains(s->second.second)) {
        q.emplace_back(s->second.second, kDnsA);
        q.emplace_back(s->second.second, kDnsAaaa);
      }
    }
    return q;
  }

  // An instance counts once it has a port, a TXT record and a terminal_id that is not empty.
  // Addresses may still be lacking; their list is then empty.
  std::vector<DiscoveredTerminal> resolved() const {
    std::vector<DiscoveredTerminal> out;
    for (const auto& key : instances) {
      auto s = srv.find(key);
      auto t = txt.find(key);
      if (s == srv.end() || t == txt.end()) continue;
      DiscoveredTerminal d;
      d.fullname = instance_names.at(key);
      d.port = s->second.first;
      d.properties = t->second;
      for (const auto& [k, v] : d.properties)
        if (lower(k) == "terminal_id") d.terminal_id = v;
      if (d.terminal_id.empty()) continue;
      if (auto a = addresses.find(s->second.second); a != addresses.end()) d.addresses = a->second;
      out.push_back(std::move(d));
    }
    return out;
  }
};

}  // namespace

// Compares the key with its case, unlike the search for terminal_id above, and gives the first
// match. The pointer leads into properties and holds only while that vector is unchanged.
const std::string* DiscoveredTerminal::property(std::string_view key) const {
  for (const auto& [k, v] : properties)
    if (k == key) return &v;
  return nullptr;
}

// Writes each label after its length byte, without compression, and a zero byte at the end: "ab.c"
// and "ab.c." both become 2 a b 1 c 0. An empty name or "." is the zero byte alone.
std::string encode_dns_name(std::string_view name) {
  std::string out;
  while (!name.empty() && name != ".") {
    auto dot = name.find('.');
    std::string_view label = name.substr(0, dot);
    // DNS allows a label 63 bytes at most; a length byte with both top bits set would be read as a
    // pointer.
    out += static_cast<char>(std::min<std::size_t>(label.size(), 63));
    out.append(label.substr(0, 63));
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  out += '\0';
  return out;
}

std::string encode_dns_query(const std::vector<std::pair<std::string, std::uint16_t>>& questions) {
  std::string out;
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(questions.size()));
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  for (const auto& [name, type] : questions) {
    out += encode_dns_name(name);
    put16(out, type);
    put16(out, 1);
  }
  return out;
}

std::string encode_dns_response(const std::vector<DnsRecord>& answers) {
  std::string out;
  put16(out, 0);
  put16(out, 0x8400);  // a response, authoritative
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(answers.size()));
  put16(out, 0);
  put16(out, 0);
  for (const auto& a : answers) {
    out += encode_dns_name(a.name);
    put16(out, a.type);
    put16(out, 1);
    put32(out, a.ttl);
    // A reader finds the next record by this size, so it must equal the number of bytes appended
    // next.
    put16(out, static_cast<std::uint16_t>(a.rdata.size()));
    out += a.rdata;
  }
  return out;
}

std::string srv_rdata(std::uint16_t port, std::string_view target) {
  std::string out;
  put16(out, 0);
  put16(out, 0);
  put16(out, port);
  return out + encode_dns_name(target);
}

// Each entry follows a length byte, which can hold at most 255, so a longer entry is cut there.
// "id=7" becomes 4 and its four characters.
std::string txt_rdata(const std::vector<std::string>& entries) {
  std::string out;
  for (const auto& e : entries) {
    out += static_cast<char>(std::min<std::size_t>(e.size(), 255));
    out.append(e.substr(0, 255));
  }
  return out;
}

// Blocks for the whole browse.duration even when answers come early, since a receive and a timer
// stay pending throughout. Finding nobody is a success with an empty list; the errors are failures
// to set up the socket, read the group address or send the first question.
Result<std::vector<DiscoveredTerminal>> browse_services(const MdnsBrowse& browse) {
  asio::io_context io;
  udp::socket socket(io);
  boost::system::error_code ec;
  socket.open(udp::v4(), ec);
  // Port 0 lets the system choose a free port, so no other program's hold on the mDNS port stands
  // in the way.
  if (!ec) socket.bind({asio::ip::address_v4::any(), 0}, ec);
  if (ec) return err("Failed to create mDNS daemon: " + ec.message());
  // Loop back, so that a primary on this machine answers too.
  socket.set_option(asio::ip::multicast::enable_loopback(true), ec);
  socket.set_option(asio::ip::multicast::hops(255), ec);

  auto group = asio::ip::make_address(browse.group, ec);
  if (ec) return err("Failed to start browse: " + ec.message());
  udp::endpoint target(group, browse.port);
  BrowseState state;
  socket.send_to(asio::buffer(encode_dns_query(state.questions(browse.service_type))), target, 0, ec);
  if (ec) return err("Failed to start browse: " + ec.message());

  std::array<char, kMaxDatagram> buffer{};
  udp::endpoint sender;
  // Starts the next receive after each datagram and also after a receive error, so one failed
  // receive does not end the browse. The handlers capture locals by reference and run only inside
  // io.run_for, while those locals are alive.
  std::function<void()> receive = [&] {
    socket.async_receive_from(asio::buffer(buffer), sender, [&](boost::system::error_code rec, std::size_t n) {
      if (rec == asio::error::operation_aborted) return;
      if (!rec) state.take(std::string_view(buffer.data(), n), browse.service_type);
      receive();
    });
  };
  receive();
  asio::steady_timer ask(io);
  // With a duration of 3500 ms, questions go out at about 0, 1, 2 and 3 s, each time built from
  // the state as it then stands. A failed send is passed over, and the next second tries again.
  std::function<void()> ask_again = [&] {
    ask.expires_after(std::chrono::seconds(1));
    ask.async_wait([&](boost::system::error_code t) {
      if (t) return;
      boost::system::error_code send_ec;
      socket.send_to(asio::buffer(encode_dns_query(state.questions(browse.service_type))), target, 0, send_ec);
      ask_again();
    });
  };
  ask_again();
  io.run_for(browse.duration);
  socket.close(ec);
  auto found = state.resolved();
  for (const auto& d : found) log::get(kLogTarget)->debug("mDNS: resolved {} ({})", d.fullname, d.terminal_id);
  return found;
}

std::optional<UdpDiscoveredPrimary> read_udp_discovery_reply(std::string_view datagram, const std::string& sender) {
  auto logger = log::get(kLogTarget);
  auto reply = json::parse(datagram);
  if (!reply || !reply->is_object()) {
    logger->warn("UDP discover: invalid JSON from {}: {}", sender, reply ? "not an object" : reply.error());
    return std::nullopt;
  }
  // Null for a missing key and for a value of another type alike. The pointers lead into reply and
  // hold as long as it lives.
  auto text = [&](const char* key) -> const std::string* {
    const json::Value* v = reply->find(key);
    return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
  };
  const std::string *type = text("type"), *id = text("terminal_id"), *name = text("terminal_name");
  const json::Value* port = reply->find("ws_port");
  const json::Value* addresses = reply->find("addresses");
  // An integer may be held as signed or unsigned, so the range is tested in the kind that holds
  // it. The cast to 16 bits below relies on this test: 65536 would turn into 0.
  bool port_ok = port != nullptr && port->is_integer() &&
                 (port->kind() == json::Value::Kind::UInt ? port->as_uint() <= 65535
                                                          : port->as_int() >= 0 && port->as_int() <= 65535);
  bool addresses_ok = addresses == nullptr || (addresses->is_array() &&
                                               std::all_of(addresses->as_array().begin(), addresses->as_array().end(),
                                                           [](const json::Value& a) { return a.is_string(); }));
  if (type == nullptr || id == nullptr || name == nullptr || text("role") == nullptr || !port_ok || !addresses_ok ||
      reply->find("version") == nullptr || !reply->find("version")->is_integer()) {
    logger->warn("UDP discover: invalid JSON from {}: not a discovery reply", sender);
    return std::nullopt;
  }
  if (*type != "pos_discovery_response") {
    logger->warn("UDP discover: unexpected response type");
    return std::nullopt;
  }
  UdpDiscoveredPrimary out{*id, *name, "", 0};
  out.ws_port = static_cast<std::uint16_t>(port->kind() == json::Value::Kind::UInt ? port->as_uint() : port->as_int());
  // Cuts at the last colon, because an IPv6 address has colons of its own; a text without a colon
  // stays whole.
  auto sender_ip = sender.substr(0, sender.rfind(':'));
  bool listed = addresses != nullptr && !addresses->as_array().empty();
  // The first address the primary lists goes before the datagram's source, which serves when the
  // list is missing or empty.
  out.address = listed ? addresses->as_array().front().as_string() : sender_ip;
  if (out.address != sender_ip) {
    logger->info("UDP discover: using payload address {} (UDP source was {})", out.address, sender_ip);
  }
  logger->info("UDP discover: found primary '{}' at {}:{}", out.terminal_id, out.address, out.ws_port);
  return out;
}

// Failure, silence and a refused reply all return none; the log tells them apart. One datagram is
// received, so the first to arrive decides the result.
std::optional<UdpDiscoveredPrimary> udp_discover_primary(const UdpProbe& probe) {
  auto logger = log::get(kLogTarget);
  asio::io_context io;
  udp::socket socket(io);
  boost::system::error_code ec;
  socket.open(udp::v4(), ec);
  if (!ec) socket.bind({asio::ip::address_v4::any(), 0}, ec);
  if (ec) {
    logger->warn("UDP discover: failed to bind ephemeral socket: {}", ec.message());
    return std::nullopt;
  }
  socket.set_option(asio::socket_base::broadcast(true), ec);
  if (ec) {
    logger->warn("UDP discover: failed to set SO_BROADCAST: {}", ec.message());
    return std::nullopt;
  }
  auto target = asio::ip::make_address(probe.target, ec);
  if (!ec) socket.send_to(asio::buffer(std::string_view("POS_DISCOVER")), udp::endpoint(target, probe.port), 0, ec);
  if (ec) {
    logger->warn("UDP discover: failed to send broadcast: {}", ec.message());
    return std::nullopt;
  }
  logger->info("UDP discover: broadcast sent, waiting for response...");

  std::array<char, 1024> buffer{};
  udp::endpoint sender;
  // Unset means the handler never ran, which tells a timeout from a datagram of 0 bytes.
  std::optional<std::size_t> received;
  boost::system::error_code receive_ec;
  socket.async_receive_from(asio::buffer(buffer), sender, [&](boost::system::error_code e, std::size_t n) {
    receive_ec = e;
    received = n;
  });
  // Returns as soon as the one receive completes, since no other work is pending, or else at the
  // timeout.
  io.run_for(probe.timeout);
  if (!received) {
    logger->info("UDP discover: timed out after {}ms", probe.timeout.count());
    return std::nullopt;
  }
  if (receive_ec) {
    logger->warn("UDP discover: recv error: {}", receive_ec.message());
    return std::nullopt;
  }
  return read_udp_discovery_reply(std::string_view(buffer.data(), *received),
                                  sender.address().to_string() + ":" + std::to_string(sender.port()));
}

// Lets the system pick the local address it would use towards a distant target, then reads that
// address from the socket. None when there is no route, or when the address is loopback or
// unspecified and so of no use to other machines.
std::optional<std::string> detect_local_ip() {
  asio::io_context io;
  udp::socket socket(io);
  boost::system::error_code ec;
  socket.open(udp::v4(), ec);
  if (!ec) socket.bind({asio::ip::address_v4::any(), 0}, ec);
  // Connecting a datagram socket sends nothing; it only picks the route.
  if (!ec) socket.connect({asio::ip::make_address_v4("10.255.255.255"), 1}, ec);
  if (ec) return std::nullopt;
  auto local = socket.local_endpoint(ec);
  if (ec || local.address().is_loopback() || local.address().is_unspecified()) return std::nullopt;
  return local.address().to_string();
}

}  // namespace tavolyn::sync
