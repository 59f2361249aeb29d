#pragma once
// Report prints and previews on their whole road: the print road's host
// (printing/print_road_fixture.hpp) with a manager's session beside the
// waiter's, and the readings every report test makes of what came back.

#include <algorithm>
#include <regex>

#include "printing/print_road_fixture.hpp"

namespace tavolyn::print_commands::road {

using printing::testing::closed_port;
using printing::testing::LogCapture;
using printing::testing::LoopbackPrinter;

inline std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

class ReportRoadTest : public PrintRoadTest {
 protected:
  void start_reports(const std::string& seed) {
    start(seed);
    auto c = test_db_->db->lock();
    ASSERT_TRUE(c.ok());
    auto session =
        auth::create_session(**c, commands::Services{}, tavolyn::testing::kManagerId, "manager", std::nullopt);
    ASSERT_TRUE(session.ok());
    manager_ = session->token;
  }
  // The command as the manager calls it, with `rest` of its JSON arguments.
  std::pair<unsigned, std::string> call(const std::string& command, const std::string& rest,
                                        const std::string& token = "") {
    return invoke(command, R"({"token":")" + (token.empty() ? manager_ : token) + "\"" + rest + "}");
  }
  // A preview's lines; the test fails when the call does.
  std::vector<std::string> preview(const std::string& command, const std::string& rest) {
    auto [status, body] = call(command, rest);
    EXPECT_EQ(status, 200u) << body;
    const std::string text = json_text(body);
    EXPECT_TRUE(!text.empty() && text.back() == '\n');
    return text_lines(text);
  }

  // What holds of every report preview's last line at width w.
  static void expect_printed_line(const std::vector<std::string>& lines, std::size_t w) {
    ASSERT_FALSE(lines.empty());
    const std::string pad((w - 25) / 2, ' ');
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(pad + R"(Printed: \d\d-\d\d-\d{4} \d\d:\d\d)")))
        << lines.back();
  }

  // What holds of every printed report: the stream's ends, and lines no
  // wider than the paper with every rule exactly that wide; only the free
  // lines named (notes, which the printer wraps) may run on.
  static void expect_paper(const std::string& job, std::size_t columns,
                           const std::vector<std::string>& free_lines = {}) {
    ASSERT_GE(job.size(), 6u);
    EXPECT_EQ(job.substr(0, 2), std::string("\x1B\x40", 2));
    EXPECT_EQ(job.substr(job.size() - 4), std::string("\x1D\x56\x42\x03", 4));
    const auto lines = printing::testing::paper_lines(printing::Document(job.begin(), job.end()));
    bool any_rule = false;
    for (const auto& line : lines) {
      if (std::find(free_lines.begin(), free_lines.end(), line) == free_lines.end()) {
        EXPECT_LE(line.size(), columns) << line;
      }
      if (!line.empty() && line.find_first_not_of('-') == std::string::npos) {
        EXPECT_EQ(line.size(), columns);
        any_rule = true;
      }
    }
    EXPECT_TRUE(any_rule);
  }

  // A print to a loopback printer at `paper`: its answer and the one job.
  std::string print_to_loopback(const std::string& command, const std::string& rest, const std::string& paper) {
    LoopbackPrinter printer;
    // An empty `paper` stores none.
    exec("UPDATE settings SET printer_bill = '" + printer.address() +
         "', bill_paper_width = " + (paper.empty() ? "NULL" : "'" + paper + "'"));
    EXPECT_EQ(call(command, rest),
              std::make_pair(200u, std::string(R"({"success":true,"error":null,"queuedForRetry":false})")));
    auto jobs = printer.jobs(1);
    EXPECT_EQ(jobs.size(), 1u);
    for (const auto& c : printers_->calls()) EXPECT_TRUE(c.lock_was_free);
    return jobs.empty() ? std::string() : jobs.front();
  }

  // An unreachable printer is an answer, logged once with the prefix.
  void expect_unreachable(const std::string& command, const std::string& rest, const std::string& prefix) {
    LogCapture log("tavolyn_lib::commands::printing");
    const std::string gone = "127.0.0.1:" + std::to_string(closed_port());
    exec("UPDATE settings SET printer_bill = '" + gone + "'");
    const std::string error = "Printer connection failed: Failed to connect to " + gone + ": Connection refused";
    EXPECT_EQ(call(command, rest),
              std::make_pair(200u, R"({"success":false,"error":")" + error + R"(","queuedForRetry":false})"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error " + prefix + error});
  }

  // The refusals that come before any data: the permission, then the printer.
  void expect_frame_refusals(const std::string& command, const std::string& rest, const std::string& code) {
    exec("UPDATE settings SET printer_bill = NULL");
    EXPECT_EQ(call(command, rest, token_),
              std::make_pair(400u, "\"Permission denied: " + code + " permission required\""));
    EXPECT_EQ(call(command, rest),
              std::make_pair(400u, std::string(R"("Printer not configured: Bill printer not configured")")));
  }

  std::string manager_;
};

inline bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace tavolyn::print_commands::road
