// The Secret Service (freedesktop.org) as the credential store, through
// libsecret. Before any libsecret call the session bus and the service's
// name are checked with short, bounded calls, so that a machine without a
// desktop session (a server, CI) fails fast instead of waiting on D-Bus
// timeouts or auto-starting a bus.

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "crypto/credential_store.hpp"

namespace tavolyn::crypto {
namespace {

// Milliseconds allowed for the NameHasOwner call.
constexpr int kProbeTimeoutMs = 1000;
constexpr const char* kSecretServiceName = "org.freedesktop.secrets";

// Built once, on first use. The two attribute names must match those given to the store, lookup
// and clear calls below. The schema's name takes part in the match too, so changing it would leave
// existing entries unfound.
const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema v{};
    v.name = "org.tavolyn.Credential";
    v.flags = SECRET_SCHEMA_NONE;
    v.attributes[0].name = "service";
    v.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    v.attributes[1].name = "account";
    v.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return v;
  }();
  return &s;
}

// Takes ownership of the error and frees it, so the caller must not use it afterwards. A null
// error means the library reported no reason, and the fallback stands in.
std::string take_error(GError* error, const char* fallback) {
  if (error == nullptr) return fallback;
  std::string text = error->message != nullptr ? error->message : fallback;
  g_error_free(error);
  return text;
}

// Whether a session bus can exist at all, judged from the environment alone
// (GLib would otherwise try to auto-launch one).
bool session_bus_configured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') {
    std::string_view a(address);
    constexpr std::string_view kUnixPath = "unix:path=";
    if (a.starts_with(kUnixPath)) {
      auto path = a.substr(kUnixPath.size());
      // Further keys may follow a comma: "unix:path=/run/user/1000/bus,guid=ab" is checked as
      // "/run/user/1000/bus".
      path = path.substr(0, path.find(','));
      std::error_code ec;
      // With an error code the check does not throw; a path that cannot be examined counts as
      // absent.
      return std::filesystem::exists(std::string(path), ec);
    }
    // Other kinds of address name no plain file to look for, so they pass here and the connection
    // attempt decides.
    return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return false;
  std::error_code ec;
  // With no address set, the bus is expected at its usual socket in the user's runtime directory.
  return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// The Secret Service is running now (asked without activating it).
Status secret_service_reachable() {
  if (!session_bus_configured()) return err("no D-Bus session bus");
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) return err(take_error(error, "no D-Bus session bus"));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kSecretServiceName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kProbeTimeoutMs, nullptr, &error);
  // Drops only this function's reference to the shared session connection. The reply has its own
  // lifetime and is still valid below.
  g_object_unref(bus);
  if (reply == nullptr) return err(take_error(error, "D-Bus call failed"));
  // Must be a gboolean, not a bool: g_variant_get writes a whole gboolean through the pointer.
  gboolean has_owner = FALSE;
  g_variant_get(reply, "(b)", &has_owner);
  g_variant_unref(reply);
  if (!has_owner) return err("no Secret Service is running");
  return {};
}

class SecretServiceEntry final : public CredentialEntry {
 public:
  SecretServiceEntry(std::string service, std::string account)
      : service_(std::move(service)), account_(std::move(account)) {}

  Status set_password(std::string_view password) override {
    // The check runs before each operation rather than once when the entry is opened, because the
    // service may come or go in between.
    TRY(secret_service_reachable());
    std::string label = service_ + " " + account_;
    // libsecret takes a terminated C string, which a string_view does not promise. The password
    // must therefore hold no zero byte, as the stored value would end there.
    std::string value(password);
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                             nullptr, &error, "service", service_.c_str(), "account",
                                             account_.c_str(), nullptr);
    std::fill(value.begin(), value.end(), '\0');
    if (!ok) return err(take_error(error, "the Secret Service refused the entry"));
    return {};
  }

  Result<std::string> get_password() override {
    TRY(secret_service_reachable());
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "service", service_.c_str(), "account",
                                               account_.c_str(), nullptr);
    // A null result without an error means that nothing matched, and then the fallback text is
    // returned.
    if (found == nullptr) return err(take_error(error, "no such entry"));
    std::string value(found);
    // The library's own buffer goes back through its matching free function, after the copy above
    // is made.
    secret_password_free(found);
    return value;
  }

  Status delete_credential() override {
    TRY(secret_service_reachable());
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(),
                                                  "account", account_.c_str(), nullptr);
    // Clearing also returns false, with no error set, when nothing matched, so deleting a missing
    // entry is reported as a failure.
    if (!removed) return err(take_error(error, "no such entry"));
    return {};
  }

 private:
  std::string service_;
  std::string account_;
};

class SecretServiceStore final : public CredentialStore {
 public:
  // Only stores the two names and does not contact the service, so opening succeeds even with no
  // session bus; the failure appears at the first operation on the handle.
  Result<std::unique_ptr<CredentialEntry>> open_entry(std::string_view service, std::string_view account) override {
    return std::unique_ptr<CredentialEntry>(
        std::make_unique<SecretServiceEntry>(std::string(service), std::string(account)));
  }
};

}  // namespace

std::unique_ptr<CredentialStore> make_os_credential_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace tavolyn::crypto
