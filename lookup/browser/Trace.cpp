#include "browser/Trace.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace kestcnpj {

void Trace(const char* step, const QString& detail) {
  static QFile file(qEnvironmentVariable("KESTCNPJ_TRACE"));
  if (file.fileName().isEmpty()) return;
  if (!file.isOpen() && !file.open(QIODevice::Append | QIODevice::Unbuffered)) return;
  // A one-element array is the simplest way to have Qt write the detail as a JSON string.
  const QByteArray json = QJsonDocument(QJsonArray{detail}).toJson(QJsonDocument::Compact);
  file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + step + ' ' +
             json.mid(1, json.size() - 2) + '\n');
}

}  // namespace kestcnpj
