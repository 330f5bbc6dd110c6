/*
 * Draws a program file as a PNG or SVG picture, the format taken from the output's extension.
 * RunPlot checks the file with the same checks as 'vemrak2 check', then draws either a survey plan
 * with the findings marked or, with --pseudosection, one dot per row. Text drawing needs a
 * QGuiApplication, so one is created on the offscreen platform before the first render and kept
 * for the rest of the process.
 */
#include "cli/commands/plot_command.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <iostream>
#include <memory>
#include <span>
#include <string>

#include "cli/output/check_report.h"
#include "cli/output/output_target.h"
#include "core/image/program_check.h"
#include "core/plot/pseudosection_plot.h"
#include "core/plot/survey_plot.h"

namespace vemrak::cli {
namespace {

struct PlotOptions {
  std::string file;
  std::string output;
  bool pseudosection = false;
};

// A view of the QByteArray's bytes without copying them; it stays valid only while that array
// lives, which in the calls below is to the end of the WriteOutput statement.
std::span<const std::uint8_t> Bytes(const QByteArray& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
          static_cast<std::size_t>(bytes.size())};
}

// Text needs the fonts of a GUI application; it draws off screen, so no display is needed.
void EnsureOffscreenApplication() {
  // argc and argv are static because Qt requires them to stay valid for as long as the application
  // object lives.
  static int argc = 1;
  static char name[] = "vemrak2";
  static char* argv[] = {name, nullptr};
  // Returns at once when an application already exists, so the setup happens only once per
  // process.
  if (QGuiApplication::instance() != nullptr) return;
  // Set before the application is constructed, since Qt picks its platform plugin during
  // construction.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's notes about the desktop session it runs without are no concern of the tool's user.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // A function-level static: built on the first call and kept until the process exits.
  static QGuiApplication application(argc, argv);
}

int RunPlot(const PlotOptions& options) {
  const std::optional<PlotFormat> format =
      PlotFormatFor(QFile::decodeName(QByteArray::fromStdString(options.output)));
  // Checked first, so a wrong extension fails before the file is read.
  if (!format)
    throw CommandFailure("The picture " + options.output +
                         " needs the extension .png or .svg, which chooses its format.");
  RefuseOutputOverInput(options.output, {options.file});
  const FileCheck check = CheckProgramFile(options.file);
  // Only an unreadable file stops the plot; every other finding is drawn and counted.
  for (const Finding& finding : check.findings)
    if (finding.code == "cannot-read") throw CommandFailure(finding.message);
  EnsureOffscreenApplication();
  if (options.pseudosection) {
    const PseudosectionPlot plot(check);
    WriteOutput(options.output, Bytes(RenderPlotFile(plot, *format)));
    std::cout << options.output << ": pseudosection of " << plot.Dots().size() << " rows";
    // Rows whose electrodes lack positions are left out of the pseudosection and counted.
    if (plot.Unplaced() > 0)
      std::cout << ", " << plot.Unplaced() << " without positions for all electrodes not drawn";
    std::cout << "\n";
    return kExitSuccess;
  }
  const SurveyPlot plot(check);
  WriteOutput(options.output, Bytes(RenderPlotFile(plot, *format)));
  // The count covers all findings, including those that may not have a place in the picture.
  std::size_t findings = check.findings.size();
  std::cout << options.output << ": " << check.xyzRows.size() << " points, "
            << check.abmnRows.size() << " A B M N rows, " << findings << " finding"
            << (findings == 1 ? "" : "s") << " of 'vemrak2 check' marked\n";
  return kExitSuccess;
}

}  // namespace

void AddPlotCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<PlotOptions>();
  CLI::App* plot = app.add_subcommand(
      "plot",
      "Draw a program file: its points in plan and elevation with their numbers, and its A B M N "
      "rows, with what 'vemrak2 check' finds marked in red");
  plot->add_option("file", options->file, "Program file (.swi)")->required();
  plot->add_option("-o,--output", options->output, "Picture to write, .png or .svg")->required();
  plot->add_flag("--pseudosection", options->pseudosection,
                 "Draw the rows as a pseudosection instead: each row a dot midway between the "
                 "centres of its dipoles, at a quarter of its largest electrode distance, "
                 "coloured by array");
  // Like the other commands, parsing only stores a closure in run; the plot is drawn when it runs.
  plot->callback([options, &run] { run = [options] { return RunPlot(*options); }; });
}

}  // namespace vemrak::cli
