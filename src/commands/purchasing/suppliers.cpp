/*
 * Reads, creates, changes and deactivates suppliers on top of the functions of the purchase order
 * store. Input for create and update takes the same path: its texts are trimmed into a
 * SupplierFields, the name is tested, the lengths are checked, and only then is the row written
 * and read back through get_supplier. Trimming has to come first, since both tests work on the
 * trimmed text.
 */
#include <array>

#include "commands/purchasing/purchase_order_store.hpp"
#include "commands/purchasing/purchasing.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"

namespace tavolyn::purchasing {
namespace {

// Keeps absent and blank apart: no value stays no value, while text of white space alone becomes
// an empty string. update_supplier relies on this to refuse a blank name yet accept a missing one.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string(trim_white_space(*text));
}

// The second parameter makes this a template, so the create and update inputs can share it as long
// as both have these members. is_active is not set here; update_supplier adds it.
SupplierFields trimmed_fields(const std::optional<std::string>& name, const auto& in) {
  SupplierFields f;
  f.name = trimmed(name);
  f.contact_person = trimmed(in.contact_person);
  f.phone = trimmed(in.phone);
  f.email = trimmed(in.email);
  f.address = trimmed(in.address);
  f.gst_number = trimmed(in.gst_number);
  f.payment_terms = trimmed(in.payment_terms);
  f.notes = trimmed(in.notes);
  return f;
}

// The limits count bytes of the trimmed text, whatever the message says.
Status check_lengths(const SupplierFields& f) {
  struct Limit {
    const char* label;
    const std::optional<std::string>* value;
    std::size_t max;
  };
  // The entries point into f and are used only while it is alive. Their order decides which
  // message is given when several fields are too long: the name is tested first.
  const std::array limits{Limit{"Name", &f.name, 100},         Limit{"Contact person", &f.contact_person, 100},
                          Limit{"Phone", &f.phone, 20},        Limit{"Email", &f.email, 100},
                          Limit{"Address", &f.address, 500},   Limit{"GST number", &f.gst_number, 20},
                          Limit{"Notes", &f.notes, 500}};
  for (const Limit& l : limits) {
    // An absent field is skipped. A phone of 20 bytes passes, and one of 21 gives "Phone must be
    // 20 characters or less".
    if (*l.value && (*l.value)->size() > l.max) {
      return err(std::string(l.label) + " must be " + std::to_string(l.max) + " characters or less");
    }
  }
  return {};
}

}  // namespace

Result<std::vector<models::Supplier>> get_suppliers(db::Connection& conn, const Services&, const Actor&,
                                                    std::optional<bool> is_active) {
  auto rows = list_suppliers(conn, is_active);
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Result<models::Supplier> get_supplier(db::Connection& conn, const Services&, const Actor&, std::string_view id) {
  auto row = load_supplier(conn, id);
  // The error text of load_supplier is replaced by this fixed message.
  if (!row) return err("Supplier not found");
  return std::move(row).value();
}

Result<models::Supplier> create_supplier(db::Connection& conn, const Services& services, const Actor& actor,
                                         const commands::CreateSupplierInput& input) {
  SupplierFields f = trimmed_fields(input.name, input);
  // trimmed returns a value whenever it is given one, so f.name can be read here as long as the
  // input carries a name. A name of spaces alone ends up empty and is refused.
  if (f.name->empty()) return err("Supplier name is required");
  TRY(check_lengths(f));
  const std::string id = new_uuid_v4();
  if (auto stored = insert_supplier(conn, id, f, services.now_text()); !stored) return err(stored.error().text());
  return get_supplier(conn, services, actor, id);
}

Result<models::Supplier> update_supplier(db::Connection& conn, const Services& services, const Actor& actor,
                                         std::string_view id, const commands::UpdateSupplierInput& input) {
  SupplierFields f = trimmed_fields(input.name, input);
  f.is_active = input.is_active;
  // A missing name passes, since an update need not carry one; a name that is given must not be
  // blank.
  if (f.name && f.name->empty()) return err("Supplier name cannot be empty");
  TRY(check_lengths(f));
  auto changed = update_supplier_row(conn, id, f, services.now_text());
  if (!changed) return err(changed.error().text());
  // No row had this id. Testing the count here keeps an unknown id from passing as an update.
  if (*changed == 0) return err("Supplier not found");
  return get_supplier(conn, services, actor, id);
}

Status delete_supplier(db::Connection& conn, const Services& services, const Actor&, std::string_view id) {
  // Tested before the write, so a refusal leaves the supplier as it was.
  if (supplier_has_active_items(conn, id)) {
    return err(
        "Cannot delete supplier with active stock items. Deactivate the stock items first or reassign them to "
        "another supplier.");
  }
  auto changed = deactivate_supplier(conn, id, services.now_text());
  if (!changed) return err(changed.error().text());
  if (*changed == 0) return err("Supplier not found");
  return {};
}

}  // namespace tavolyn::purchasing
