// The message box as a GUI host shows it: a real X server (Xvfb), a real modal QMessageBox.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include "KestTest.h"
#include "MessageBox.h"
#include "VirtualDisplay.h"

namespace {

TEST(MessageBoxOnADisplay, IsModalOwnedByTheHostWindowTitledWithTheApplicationAndReturnsWhenClosed) {
  // Starts an 800x600, 24-bit Xvfb server; an empty name means it failed, and the test stops.
  const VirtualDisplay x("800x600x24");
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  const ScopedEnv display("DISPLAY", x.name());
  // xcb is Qt's X11 platform, so the GUI counts as running and a real box is shown.
  const ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char program[] = "library_gui_tests";
  char* argv[] = {program, nullptr};
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("Kest Gestor");
  QWidget host;
  host.show();
  // The host window's native id becomes the window the box is made transient for.
  SetApplicationWindow(static_cast<TWindowHandle>(host.winId()));

  QString title, text;
  bool modal = false;
  WId owner = 0;
  QTimer closer;
  closer.setInterval(50);
  // Polling every 50 ms finds the modal box once exec has started, records what the test checks,
  // and clicks OK so that ShowMessageBox returns.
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
  // The transient parent wraps the host's native window, so its id equals host.winId().
  EXPECT_EQ(owner, host.winId());
  // Resets the process-wide handle so later tests see no host window.
  SetApplicationWindow(0);
}

}  // namespace
