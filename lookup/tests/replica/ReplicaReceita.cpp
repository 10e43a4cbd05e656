// A stand-in for the revenue service's CNPJ query and answer pages, served on 127.0.0.1.
//
//   kestcnpj_replica --conteudo FILE [--porta N]
//
// Prints "PORT <n>" once it listens, then one line per event the tests and benchmarks wait for:
//   CAMPO <epoch ms> <json>     the query page saw its CNPJ field prepared (value, onkeyup attribute and
//                               whether the page's own key handler still runs)
//   RESPOSTA <epoch ms> <json>  the answer page was served for this submitted form
//
// The query page is "/consulta" with these query parameters:
//   auto=1          submit as soon as the CNPJ field is prepared with a value (stands in for the person
//                   who solves the challenge)
//   pagina=...      normal (default) | semcorpo (the body is removed) | semcnpj | semrecaptcha |
//                   xml (an XML document) | conteudo (the form sits in an element of class "conteudo")
//   atraso=...      <milliseconds> the page is held back that long (a slow network) | nunca (never answered)
//   resposta=...    conteudo (default) | maiusculas (class "CONTEUDO") | destaque (class
//                   "conteudo destaque") | rotulo (the answer's last line is a label) | erro (the content
//                   element says "CNPJ não encontrado") | ocupada (the page's own script keeps the
//                   renderer busy for 5 s once it has loaded)
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <utility>

namespace {

void Anunciar(const QString& evento, const QJsonObject& dados) {
  QTextStream saida(stdout);
  saida << evento << ' ' << QDateTime::currentMSecsSinceEpoch() << ' '
        << QString::fromUtf8(QJsonDocument(dados).toJson(QJsonDocument::Compact)) << Qt::endl;
}

QJsonObject CamposDoFormulario(QByteArray corpo) {
  QJsonObject campos;
  for (QByteArray par : corpo.replace('+', ' ').split('&')) {
    if (par.isEmpty()) continue;
    const qsizetype igual = par.indexOf('=');
    const QByteArray nome = igual < 0 ? par : par.left(igual);
    const QByteArray valor = igual < 0 ? QByteArray() : par.mid(igual + 1);
    campos[QString::fromUtf8(QByteArray::fromPercentEncoding(nome))] =
        QString::fromUtf8(QByteArray::fromPercentEncoding(valor));
  }
  return campos;
}

QByteArray HtmlEscapado(const QString& texto) { return texto.toHtmlEscaped().toUtf8(); }

// Watches the CNPJ field from the page's own world: once its "onkeyup" attribute is emptied, fires a key
// event to learn whether the page's handler still runs, reports what it sees, and submits when asked to.
constexpr char kScriptConsulta[] = R"js(
const campo = document.getElementById('cnpj');
if (campo) {
  new MutationObserver(() => {
    if (campo.getAttribute('onkeyup') !== '') return;
    window.mascaraRodou = false;
    campo.dispatchEvent(new KeyboardEvent('keyup'));
    const estado = {cnpj: campo.value, onkeyup: campo.getAttribute('onkeyup'),
                    mascara: window.mascaraRodou === true};
    fetch('/campo', {method: 'POST', body: JSON.stringify(estado)}).then(() => {
      if (ENVIO_AUTOMATICO && campo.value !== '') document.getElementById('frmConsulta').submit();
    });
  }).observe(campo, {attributes: true, attributeFilter: ['onkeyup']});
}
)js";

QHttpServerResponse PaginaConsulta(const QHttpServerRequest& pedido) {
  const QUrlQuery parametros = pedido.query();
  const QString pagina = parametros.queryItemValue("pagina");
  if (pagina == "xml") {
    return QHttpServerResponse("application/xml",
                               "<?xml version=\"1.0\"?><consulta><cnpj id=\"cnpj\"/></consulta>");
  }
  QByteArray script = kScriptConsulta;
  script.replace("ENVIO_AUTOMATICO", parametros.queryItemValue("auto") == "1" ? "true" : "false");
  if (pagina == "semcorpo") {
    script += "document.addEventListener('DOMContentLoaded', () => document.body.remove());\n";
  }
  const QByteArray campoCnpj = pagina == "semcnpj"
                                   ? QByteArray()
                                   : "<input type=\"text\" id=\"cnpj\" name=\"cnpj\" maxlength=\"40\" "
                                     "onkeyup=\"window.mascaraRodou = true\">";
  const QByteArray desafio = pagina == "semrecaptcha"
                                 ? QByteArray()
                                 : "<textarea id=\"g-recaptcha-response\" name=\"g-recaptcha-response\" "
                                   "style=\"display:none\"></textarea>";
  const QByteArray acao = "/resposta?resposta=" + HtmlEscapado(parametros.queryItemValue("resposta"));
  const QByteArray principal = pagina == "conteudo" ? "<main class=\"conteudo\">" : "<main>";
  const QByteArray html =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
      "<title>Emissão de Comprovante de Inscrição e de Situação Cadastral</title><style>"
      "body{font-family:sans-serif;margin:0;background:#f4f4f4}"
      "header{background:#1351b4;color:#fff;padding:14px 24px;font-size:20px}"
      "main{max-width:640px;margin:32px auto;background:#fff;padding:24px 32px;border:1px solid #ccc}"
      "label{display:block;font-weight:bold;margin:12px 0 4px}"
      "input{font-size:18px;padding:6px;width:260px}"
      ".g-recaptcha{margin:20px 0;padding:16px;border:1px solid #d3d3d3;width:280px;background:#f9f9f9}"
      "button{font-size:16px;padding:8px 20px}</style></head>\n<body>"
      "<header>Receita Federal - Cadastro Nacional da Pessoa Jurídica</header>" +
      principal +
      "<h2>Emissão de Comprovante de Inscrição e de Situação Cadastral</h2>"
      "<form id=\"frmConsulta\" method=\"post\" action=\"" +
      acao + "\"><label for=\"cnpj\">CNPJ:</label>" + campoCnpj + "<div class=\"g-recaptcha\">" + desafio +
      "&#9744; Não sou um robô</div><button type=\"submit\">Consultar</button></form></main>\n<script>" +
      script + "</script></body></html>\n";
  return QHttpServerResponse("text/html; charset=utf-8", html);
}

constexpr char kScriptOcupada[] =
    "<script>addEventListener('load', () => setTimeout(() => {"
    "const fim = Date.now() + 5000; while (Date.now() < fim) {}}, 0));</script>";

QHttpServerResponse PaginaResposta(const QHttpServerRequest& pedido, const QString& arquivoConteudo) {
  Anunciar("RESPOSTA", CamposDoFormulario(pedido.body()));
  const QString tipo = pedido.query().queryItemValue("resposta");
  QByteArray conteudo;
  if (tipo == "rotulo") {
    conteudo = "<table><tr><td><font size=\"1\">NÚMERO DE INSCRIÇÃO</font></td></tr></table>";
  } else if (tipo == "erro") {
    conteudo = "<table><tr><td><b>CNPJ não encontrado</b></td></tr></table>";
  } else {
    QFile arquivo(arquivoConteudo);
    if (!arquivo.open(QIODevice::ReadOnly)) {
      return QHttpServerResponse(QByteArrayLiteral("text/plain"), arquivo.errorString().toUtf8(),
                                 QHttpServerResponse::StatusCode::InternalServerError);
    }
    conteudo = arquivo.readAll();
  }
  const QByteArray classe = tipo == "maiusculas" ? "CONTEUDO"
                            : tipo == "destaque" ? "conteudo destaque"
                                                 : "conteudo";
  const QByteArray html =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
      "<title>Comprovante de Inscrição e de Situação Cadastral</title></head>\n<body>"
      "<div id=\"principal\"><div class=\"" +
      classe + "\">" + conteudo + "</div></div>" + (tipo == "ocupada" ? kScriptOcupada : "") +
      "</body></html>\n";
  return QHttpServerResponse("text/html; charset=utf-8", html);
}

// Sends `resposta` at once, `atraso` milliseconds later, or never ("nunca"). A held response whose
// client has gone is dropped unsent and its responder left alone, as its socket is gone too.
void Entregar(const QString& atraso, QHttpServerResponse resposta, QHttpServerResponder&& responder) {
  if (atraso.isEmpty()) return resposta.write(std::move(responder));
  using TPendente = std::pair<QHttpServerResponse, QHttpServerResponder>;
  auto* pendente = new TPendente(std::move(resposta), std::move(responder));
  if (atraso == "nunca") return;
  QTimer::singleShot(atraso.toInt(), [pendente, socket = QPointer<QTcpSocket>(pendente->second.socket())] {
    if (!socket) return;
    pendente->first.write(std::move(pendente->second));
    delete pendente;
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser opcoes;
  opcoes.addOption({"porta", "Port to listen on (0: any free one).", "n", "0"});
  opcoes.addOption({"conteudo", "File with the inner HTML of the answer's content element.", "arquivo"});
  opcoes.addHelpOption();
  opcoes.process(app);
  const QString arquivoConteudo = opcoes.value("conteudo");
  if (!QFile::exists(arquivoConteudo)) {
    std::fprintf(stderr, "kestcnpj_replica: answer content file not found: %s\n",
                 qPrintable(arquivoConteudo));
    return 2;
  }

  QHttpServer servidor;
  servidor.route("/consulta", [](const QHttpServerRequest& pedido, QHttpServerResponder&& responder) {
    Entregar(pedido.query().queryItemValue("atraso"), PaginaConsulta(pedido), std::move(responder));
  });
  servidor.route("/campo", [](const QHttpServerRequest& pedido) {
    Anunciar("CAMPO", QJsonDocument::fromJson(pedido.body()).object());
    return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
  });
  servidor.route("/resposta", [arquivoConteudo](const QHttpServerRequest& pedido) {
    return PaginaResposta(pedido, arquivoConteudo);
  });
  const quint16 porta = servidor.listen(QHostAddress::LocalHost, opcoes.value("porta").toUShort());
  if (porta == 0) {
    std::fputs("kestcnpj_replica: can't listen on 127.0.0.1\n", stderr);
    return 1;
  }
  QTextStream(stdout) << "PORT " << porta << Qt::endl;
  return app.exec();
}
