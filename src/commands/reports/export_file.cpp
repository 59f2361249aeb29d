/*
 * Checks the name and folder of a finished report file, then writes its bytes to disk. The command
 * runs in stages that share one PendingFile: the first reads the automatic export folder from the
 * settings, the second passes it to write_report_file, and the last returns the result kept there.
 * Name, extension and folder are settled before anything is created, so a refused request leaves
 * no new folder behind.
 */
#include "commands/reports/export_file.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "commands/kit/handlers.hpp"
#include "commands/kit/run.hpp"
#include "common/paths.hpp"
#include "common/save_dialog_paths.hpp"
#include "common/utf8.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::reports {

using namespace commands;
namespace fs = std::filesystem;

namespace {

constexpr auto kExportRows = std::array{
    // 29 Sales and operational reports, dashboard
    command<SaveExportFileArgs, &save_export_file_command>("save_export_file", 29, Mode::sync,
                                                           needs("report:export")),
};

// Lower case and without the dot, as extension_of gives them; the refusal text in
// write_report_file spells out the same list and must change with it.
constexpr std::string_view kAllowedExtensions[] = {"csv", "pdf", "json", "xlsx"};
constexpr const char* kChooseFolder = "Failed to write export file: choose the folder in the save dialog";

// The last component of the name the page sent; both separators count,
// since a name may come from a Windows path.
std::string_view last_component(std::string_view name) {
  // For "C:\out/day.csv" the cut falls at the slash and leaves "day.csv"; a name ending in a
  // separator leaves an empty view, which usable_name refuses.
  std::size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

bool usable_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find("..") == std::string_view::npos &&
         !first_invalid_utf8(name).has_value();
}

// After the last dot, in lower case; none when the only dot leads the name.
std::string extension_of(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // ".csv" has no extension here, and "report." ends with an empty one; neither is on the allowed
  // list.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  // The unsigned char matters: std::tolower is undefined for the negative values a plain char can
  // give for UTF-8 bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// Whether `inner` is `folder` itself or lies below it, component by component.
bool inside(const fs::path& folder, const fs::path& inner) {
  // Comparing components keeps "/data/export" out of "/data/exp", which a plain text prefix would
  // let in.
  auto [f, i] = std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end());
  return f == folder.end();
}

bool climbs(const fs::path& path) {
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// Where the owner let files go: the very file a save dialog just returned,
// or anywhere inside the automatic export folder; the data folder never.
bool allowed_folder(const Services& services, const std::optional<std::string>& auto_export_path,
                    const fs::path& folder, std::string_view name) {
  // Tested on the path as given, because resolving it below would fold any ".." away.
  if (!folder.is_absolute() || climbs(folder)) return false;
  std::error_code ec;
  // Resolves links in the part that exists and accepts a missing rest, so a folder not yet created
  // can be judged too.
  fs::path real = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  // Comes before both permissions, so even a file chosen in the dialog is refused here; a data
  // folder that can't be resolved refuses everything.
  if (services.data_dir != nullptr && !services.data_dir->empty()) {
    std::error_code data_ec;
    fs::path data = fs::weakly_canonical(*services.data_dir, data_ec);
    if (data_ec || inside(data, real)) return false;
  }
  // The whole file path has to match, so choosing one file does not open its folder to other
  // names.
  if (services.save_paths != nullptr && services.save_paths->was_chosen(folder / fs::path(std::string(name)))) {
    return true;
  }
  if (!auto_export_path || auto_export_path->empty()) return false;
  fs::path configured(*auto_export_path);
  if (!configured.is_absolute() || climbs(configured)) return false;
  std::error_code auto_ec;
  fs::path auto_real = fs::weakly_canonical(configured, auto_ec);
  return !auto_ec && inside(auto_real, real);
}

// Carried from stage to stage; `written` starts as an error, so it can't pass for a success before
// the write has set it.
struct PendingFile {
  std::optional<std::string> auto_export_path;
  Result<std::string> written = err(std::string("Failed to write export file: not written"));
};

}  // namespace

std::span<const CommandRow> export_command_rows() { return kExportRows; }

Result<std::string> write_report_file(const Services& services, const std::optional<std::string>& auto_export_path,
                                      std::string_view folder, std::string_view filename,
                                      std::span<const std::uint8_t> data) {
  std::string_view name = last_component(filename);
  if (!usable_name(name)) return err(std::string("Invalid filename"));
  std::string ext = extension_of(name);
  if (std::find(std::begin(kAllowedExtensions), std::end(kAllowedExtensions), ext) == std::end(kAllowedExtensions)) {
    return err("File extension '" + ext + "' not allowed. Allowed: csv, pdf, json, xlsx");
  }
  fs::path folder_path{std::string(folder)};
  if (!allowed_folder(services, auto_export_path, folder_path, name)) return err(std::string(kChooseFolder));

  std::error_code ec;
  // A failed lookup counts as missing; create_directories then sets `ec` anew, so only its own
  // outcome is tested.
  if (!fs::exists(folder_path, ec)) {
    fs::create_directories(folder_path, ec);
    if (ec) return err("Failed to create export directory: " + ec.message());
  }
  // Must follow the creation, since canonical fails on a path that does not exist.
  fs::path real_folder = fs::canonical(folder_path, ec);
  if (ec) return err("Failed to resolve export directory: " + ec.message());
  fs::path target = real_folder / fs::path(std::string(name));
  if (!target.has_parent_path()) return err(std::string("Invalid file path"));
  std::error_code parent_ec;
  fs::path parent = fs::canonical(target.parent_path(), parent_ec);
  if (parent_ec) parent = target.parent_path();
  if (!inside(real_folder, parent)) return err(std::string("File path escapes export directory"));

  // Through a fresh temporary file and a rename: a link planted under the
  // file's name is replaced, never written through.
  std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (auto written = write_private_file(target, bytes); !written) {
    return err("Failed to write export file: " + written.error());
  }
  return target.string();
}

Result<std::string> save_export_file_command(CommandContext& ctx, SaveExportFileArgs args) {
  const Services& services = ctx.services;
  return run_staged(
      ctx, Permitted{args.token, row_code<&save_export_file_command>(kExportRows)},
      [](db::Connection& conn, const Services&, const Actor&) -> Result<PendingFile> {
        PendingFile pending;
        // When the settings can't be read the path stays unset, and only a file chosen in the save
        // dialog is allowed.
        if (auto folders = models::read_settings<models::ExportFolderSettings>(conn)) {
          pending.auto_export_path = folders->auto_export_path;
        }
        return pending;
      },
      [&](PendingFile& pending) {
        // A failure is stored rather than returned here; the last stage hands it to the caller.
        pending.written = write_report_file(services, pending.auto_export_path, args.folder_path, args.filename,
                                            args.data);
      },
      [](db::Connection&, const Services&, const Actor&, PendingFile&& pending) -> Result<std::string> {
        return std::move(pending.written);
      });
}

}  // namespace tavolyn::reports
