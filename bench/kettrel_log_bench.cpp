// bench/kettrel_log_bench.cpp
//
// The set-up tool's log in a long loop, as a batch operation drives it:
// the real main window shown (run it under Xvfb: bench/kettrel_log_bench.sh),
// N log lines appended, each followed by one PollInterrupt. Reports, in
// microseconds, the mean cost of appending one line (measure, store,
// scroll) and of one poll (which dispatches the repaint of the new line),
// and the whole loop in seconds. Usage: bench_kettrel_log [N] (default
// 100000). The lines are fixed texts, so runs compare.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QStyleFactory>

#include "platform/system.h"
#include "setup_tool/windows/kettrel_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const long count = argc > 1 ? std::atol(argv[1]) : 100000;
  std::filesystem::path dir;
  if (!platform::makeTempDirectory(platform::systemTempDirectory(), "kettrel-log-bench-", dir).isOk()) return 1;
  {
    kettrel::CKettrelApp kettrel(gui::SettingsLocation::InDirectory(dir));
    if (!kettrel.InitInstance()) return 1;
    for (int i = 0; i < 20; ++i) kettrel.PollInterrupt();  // the first paint
    using Clock = std::chrono::steady_clock;
    Clock::duration logging{}, polling{};
    const auto start = Clock::now();
    for (long i = 0; i < count; ++i) {
      const std::u16string message =
          u"L 12 C 34 in texts/harbour.xml(E): element 'p' is not allowed here; item " + std::u16string(1, u'0' + i % 10);
      const auto t0 = Clock::now();
      kettrel.log(u"parse", message);
      const auto t1 = Clock::now();
      kettrel.PollInterrupt();
      polling += Clock::now() - t1;
      logging += t1 - t0;
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    const auto us = [&](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count() / count; };
    std::printf("lines %ld\nper line (append) %.2f us\nper poll (dispatch and paint) %.2f us\ntotal %.2f s\n",
                count, us(logging), us(polling), total);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
