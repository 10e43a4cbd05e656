/*
 * Shows the library's messages as a Qt modal box, or as a line on standard error when no usable
 * GUI runs, after passing each one to an optional observer. Two function-local statics hold the
 * observer and the host window handle. SetMessageBoxObserver and SetApplicationWindow set them,
 * and every later ShowMessageBox reads them. The box is titled by ApplicationTitle and, when a
 * host handle is set, made transient for a QWindow that wraps that foreign window.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWindow>
#include <iostream>
#include <memory>

#include "Executable.h"

namespace {

// A function-local static is built on its first use, so it exists even when reached during other
// static initialisation.
std::function<void(const std::string&, TMsgIcon)>& Observer() {
  static std::function<void(const std::string&, TMsgIcon)> observer;
  return observer;
}

TWindowHandle& AppHandle() {
  static TWindowHandle handle = 0;
  return handle;
}

// "offscreen" and "minimal" draw nowhere: a modal box there would wait for a click that never comes.
bool GuiRuns() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // No application, an application without widgets, or a call from any thread but the GUI thread
  // all count as no GUI.
  if (app == nullptr || QThread::currentThread() != app->thread()) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QMessageBox::Icon QtIcon(TMsgIcon icon) {
  switch (icon) {
    case TMsgIcon::Information:
      return QMessageBox::Information;
    case TMsgIcon::Warning:
      return QMessageBox::Warning;
    case TMsgIcon::Error:
      return QMessageBox::Critical;
  }
  // Reached only for a value outside the three enumerators.
  return QMessageBox::NoIcon;
}

void ShowModal(const std::string& text, TMsgIcon icon) {
  QMessageBox box(QtIcon(icon), QString::fromStdString(ApplicationTitle()), QString::fromStdString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  std::unique_ptr<QWindow> owner;
  if (AppHandle() != 0) {
    // Wraps the host's foreign window; `owner` deletes the wrapper once the box has closed.
    owner.reset(QWindow::fromWinId(static_cast<WId>(AppHandle())));
    // winId forces the box's native window to exist, so windowHandle() is not null when the
    // transient parent is set.
    box.winId();
    if (owner && box.windowHandle()) box.windowHandle()->setTransientParent(owner.get());
  }
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace

void ShowMessageBox(const std::string& text, TMsgIcon icon) {
  if (Observer()) Observer()(text, icon);
  if (GuiRuns()) {
    ShowModal(text, icon);
  } else {
    std::cerr << ApplicationTitle() << ": " << text << std::endl;
  }
}

void SetMessageBoxObserver(std::function<void(const std::string& text, TMsgIcon icon)> observer) {
  Observer() = std::move(observer);
}

TWindowHandle ApplicationWindow() { return AppHandle(); }

void SetApplicationWindow(TWindowHandle handle) { AppHandle() = handle; }

std::string ApplicationTitle() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    const QString title = QGuiApplication::applicationDisplayName();
    if (!title.isEmpty()) return title.toStdString();
  }
  return kest::ExecutablePath().filename().string();
}
