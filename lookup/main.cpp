#include <QApplication>

#include "ArquivosTroca.h"
#include "unPrincipal.h"

int main(int argc, char* argv[]) {
  // The browser engine shares its OpenGL contexts with the window's; Qt needs to know before it starts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication aplicacao(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KestCnpj"));
  RemoverRespostasInacabadas();
  TfrmPrincipal janela;
  frmPrincipal = &janela;
  janela.show();
  return QApplication::exec();
}
