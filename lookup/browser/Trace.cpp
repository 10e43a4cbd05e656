#include "browser/Trace.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

void RegistrarRastro(const char* passo, const QString& detalhe) {
  static QFile arquivo(qEnvironmentVariable("KESTCNPJ_TRACE"));
  if (arquivo.fileName().isEmpty()) return;
  if (!arquivo.isOpen() && !arquivo.open(QIODevice::Append | QIODevice::Unbuffered)) return;
  // A one-element array is the simplest way to have Qt write the detail as a JSON string.
  const QByteArray json = QJsonDocument(QJsonArray{detalhe}).toJson(QJsonDocument::Compact);
  arquivo.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + passo + ' ' +
                json.mid(1, json.size() - 2) + '\n');
}
