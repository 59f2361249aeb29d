// Raw jobs, queue states and the queue listing through libcups. CUPS's
// default server is used (CUPS_SERVER and client.conf apply); when it does
// not answer, every queue counts as unknown.

#include <cups/cups.h>

#include <memory>
#include <string>

#include "common/log.hpp"
#include "printing/driver.hpp"
#include "printing/spooler.hpp"

namespace tavolyn::printing {
namespace {

constexpr const char* kJobTitle = "POS Raw Print";
constexpr int kConnectTimeoutMs = 5000;

// Takes the logger by name at each call, so no logger object is kept in static storage here.
auto logger() { return log::get("tavolyn_lib::printing::driver"); }

AppError printer_error(std::string text) { return AppError::of(AppError::Kind::Printer, std::move(text)); }

AppError cannot_open(std::string_view name) {
  return printer_error("Cannot open printer '" + std::string(name) + "' — verify it is installed and online");
}

// cupsGetNamedDest hands back a list of one destination owned by the caller, hence the count of 1.
// The array from cupsGetDests2 needs its own count and does not go through this deleter.
struct DestFree {
  void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};
struct HttpClose {
  void operator()(http_t* h) const { httpClose(h); }
};
struct InfoFree {
  void operator()(cups_dinfo_t* i) const { cupsFreeDestInfo(i); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

// The named queue, or none. An empty name would ask CUPS for its default
// queue: a print must never land on a printer nobody named.
Dest find_queue(std::string_view name) {
  if (name.empty()) return nullptr;
  std::string n(name);
  return Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, n.c_str(), nullptr));
}

// The state arrives as the decimal text of an IPP enum. A missing state counts as offline, but a
// missing accepting flag does not count as a refusal: "3" with no flag gives true, "4" with
// "false" gives false.
bool online_by_options(int num_options, cups_option_t* options) {
  const char* state = cupsGetOption("printer-state", num_options, options);
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", num_options, options);
  if (state == nullptr) return false;
  std::string_view s(state);
  bool running = s == "3" || s == "4";  // idle, processing; 5 is stopped
  bool refuses = accepting != nullptr && std::string_view(accepting) == "false";
  return running && !refuses;
}

}  // namespace

// The handles are freed in reverse order of declaration: info, then the connection, then the
// destination. Until a job exists a failure simply returns; after that it must go through abandon,
// or the job would stay in the queue. Sent means that CUPS took the document, not that paper came
// out.
PrintStatus print_raw_to_spooler(std::string_view name, std::span<const std::uint8_t> document) {
  Dest dest = find_queue(name);
  if (!dest) return err(cannot_open(name));
  std::unique_ptr<http_t, HttpClose> http(
      cupsConnectDest(dest.get(), CUPS_DEST_FLAGS_NONE, kConnectTimeoutMs, nullptr, nullptr, 0, nullptr, nullptr));
  if (!http) return err(cannot_open(name));
  std::unique_ptr<cups_dinfo_t, InfoFree> info(cupsCopyDestInfo(http.get(), dest.get()));
  if (!info) return err(cannot_open(name));

  int job_id = 0;
  if (cupsCreateDestJob(http.get(), dest.get(), info.get(), &job_id, kJobTitle, 0, nullptr) != IPP_STATUS_OK ||
      job_id <= 0) {
    return err(printer_error(std::string("Cannot create a print job — printer may be paused or in error state: ") +
                             cupsLastErrorString()));
  }
  // Callers build the text, with cupsLastErrorString in it, before this runs, so the message
  // describes the step that failed and not the outcome of the cancel.
  auto abandon = [&](std::string text) {
    cupsCancelDestJob(http.get(), dest.get(), job_id);
    return err(printer_error(std::move(text)));
  };
  // The raw format keeps CUPS from filtering the printer's own command bytes. The final 1 marks
  // this as the job's last document. CONTINUE is the success answer here: the server is ready for
  // the data.
  if (cupsStartDestDocument(http.get(), dest.get(), info.get(), job_id, kJobTitle, CUPS_FORMAT_RAW, 0, nullptr,
                            1) != HTTP_STATUS_CONTINUE) {
    return abandon(std::string("Cannot start the print document: ") + cupsLastErrorString());
  }
  if (!document.empty() &&
      cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(document.data()), document.size()) !=
          HTTP_STATUS_CONTINUE) {
    // The request is still open after a failed write, so it is ended before the cancel goes out on
    // the same connection.
    cupsFinishDestDocument(http.get(), dest.get(), info.get());
    return abandon("Write failed — could not send data to printer");
  }
  if (cupsFinishDestDocument(http.get(), dest.get(), info.get()) != IPP_STATUS_OK) {
    return abandon(std::string("The printer did not accept the job: ") + cupsLastErrorString());
  }
  return Sent{};
}

bool cups_queue_online(std::string_view name) {
  Dest dest = find_queue(name);
  if (!dest) return false;
  return online_by_options(dest->num_options, dest->options);
}

// An unreachable CUPS gives an empty list and a log line, not an error, so the caller cannot tell
// it from a machine without queues.
Result<std::vector<PrinterInfo>, AppError> list_printers() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<PrinterInfo> out;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& d = dests[i];
    if (d.instance != nullptr || d.name == nullptr) continue;  // option sets of a queue, not queues
    out.push_back(PrinterInfo{d.name, ConnectionType::usb, online_by_options(d.num_options, d.options)});
  }
  cupsFreeDests(count, dests);
  // Statuses up to OK_CONFLICTING are forms of success, so a count of 0 under one of them is an
  // empty list and is not logged.
  if (count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    logger()->info("CUPS unavailable for printer listing: {}", cupsLastErrorString());
  }
  return out;
}

}  // namespace tavolyn::printing
