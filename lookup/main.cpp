#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "ExchangeFiles.h"
#include "unPrincipal.h"

int main(int argc, char* argv[]) {
  // The browser engine shares its OpenGL contexts with the window's; Qt needs to know before it starts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KestCnpj"));
  // Once the window has closed, the response (if any) is in place and the browser's profile is off the
  // record: nothing is left to save, so the program ends at once instead of waiting for the engine to tear
  // itself down. Its helper processes end when they lose the connection to this one.
  QObject::connect(&application, &QGuiApplication::lastWindowClosed, [] {
    std::fflush(nullptr);
    _exit(0);
  });
  kestcnpj::RemoveUnfinishedResponses();
  kestcnpj::TfrmPrincipal window;
  window.show();
  return QApplication::exec();
}
