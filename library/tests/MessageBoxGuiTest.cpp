// The message box as a GUI host shows it: a real X server (Xvfb), a real modal QMessageBox.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <cstring>

#include "KestTest.h"
#include "MessageBox.h"

namespace {

// An Xvfb of our own. Other tests start X servers too, so a display number that is taken is given up
// for another one.
class XServer {
 public:
  XServer() {
    for (int attempt = 0; attempt < 10 && display_.empty(); ++attempt) {
      Start(":" + std::to_string(200 + (getpid() * 7 + attempt * 13) % 700));
    }
  }
  ~XServer() { Stop(); }
  const std::string& display() const { return display_; }

 private:
  void Start(const std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "800x600x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    char number[16] = {};
    const bool announced = poll(&ready, 1, 10000) == 1 && read(fds[0], number, sizeof number - 1) > 0;
    // The server writes the rest of its line later and gives up when nobody is left to read it.
    announcement_ = fds[0];
    if (announced && waitpid(pid_, nullptr, WNOHANG) == 0) {
      display_ = display;
    } else {
      Stop();
    }
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (announcement_ >= 0) close(announcement_);
    pid_ = -1;
    announcement_ = -1;
  }

  pid_t pid_ = -1;
  int announcement_ = -1;
  std::string display_;
};

TEST(MessageBoxOnADisplay, IsModalOwnedByTheHostWindowTitledWithTheApplicationAndReturnsWhenClosed) {
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const ScopedEnv display("DISPLAY", x.display());
  const ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char program[] = "library_gui_tests";
  char* argv[] = {program, nullptr};
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("Kest Gestor");
  QWidget host;
  host.show();
  SetApplicationWindow(static_cast<TWindowHandle>(host.winId()));

  QString title, text;
  bool modal = false;
  WId owner = 0;
  QTimer closer;
  closer.setInterval(50);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    title = box->windowTitle();
    text = box->text();
    modal = box->isModal();
    if (box->windowHandle() && box->windowHandle()->transientParent()) {
      owner = box->windowHandle()->transientParent()->winId();
    }
    box->button(QMessageBox::Ok)->click();
  });
  closer.start();
  QTimer::singleShot(20000, [] { QApplication::closeAllWindows(); });  // never waits for ever
  ShowMessageBox("O módulo está em manutenção.", TMsgIcon::Information);

  EXPECT_EQ(title, "Kest Gestor");
  EXPECT_EQ(text, "O módulo está em manutenção.");
  EXPECT_TRUE(modal);
  EXPECT_EQ(owner, host.winId());
  SetApplicationWindow(0);
}

}  // namespace
