// A stand-in for the revenue service's CNPJ query and answer pages as the register serves them today, on
// 127.0.0.1.
//
//   kestcnpj_replica --conteudo FILE [--porta N]
//
// FILE holds the inner HTML of the answer's content element; it is read for every answer, and the CNPJ
// it shows (11.222.333/0001-81) is replaced by the one submitted, in the register's mask
// ("11222333000181" is shown "11.222.333/0001-81"), as the register shows the one asked for. A submitted
// value that is no CNPJ (the register would refuse it) leaves the file's own.
//
// Prints "PORT <n>" once it listens, then one line per event the tests and benchmarks wait for:
//   CONSULTA <epoch ms> <json>  the query page was served; its address's "cnpj" item, decoded
//   PAGINA <epoch ms> <json>    the query page loaded in the browser; its CNPJ field's value then
//   CAMPO <epoch ms> <json>     the query page saw its CNPJ field prepared (value, onkeyup attribute and
//                               whether the page's own key handler still runs)
//   RESPOSTA <epoch ms> <json>  an answer was asked for: the submitted form and the address it went to
//   ANTIGA <epoch ms> <json>    the register's former query address was asked for (it answers 404)
//
// The query page is "/Servicos/cnpjreva/Cnpjreva_Solicitacao.asp"; its "cnpj" query item fills the CNPJ
// field, and these query items shape it:
//   auto=1          tick "Sou humano" and submit as soon as the CNPJ field is prepared with a value
//                   (stands in for the person who solves the challenge); auto=semdesafio submits without
//                   ticking it, which the register answers with "Erro na Consulta"
//   trocar=CNPJ     with auto: the person changes the field to CNPJ before submitting
//   pagina=...      normal (default) | semcorpo (the body is removed) | semcnpj | renomeado (the field's
//                   id is not "cnpj") | semdesafio (no challenge) | xml (an XML document) | conteudo (the
//                   form sits in an element of class "conteudo", whose number label is followed by help
//                   text) | conteudorotulo (the same element with the number label on its last line)
//   atraso=...      <milliseconds> the page is held back that long (a slow network) | nunca (never answered)
//   resposta=...    conteudo (default) | maiusculas (class "CONTEUDO") | destaque (class
//                   "conteudo destaque") | rotulo (the answer's last line is a label) | erro (the content
//                   element says "CNPJ não encontrado") | ocupada (the page's own script keeps the
//                   renderer busy for `espera` ms, 5000 by default, from the end of the body: the answer
//                   is on the page, and the page sent in one piece, so no question of the window's can
//                   come before it) | alerta (the page opens an alert at the end of its body, likewise) |
//                   recurso (an image of the page is never served, so the page never completes loading) |
//                   truncada (the page announces a body 1000 bytes longer than it sends, and the connection
//                   stays open) | oculto (references of line ends inside script, style, noscript, template,
//                   textarea and xmp elements of the answer, and control characters that the page's script
//                   puts into its values) | vazios (the trade name and the telephone are empty)
//   espera=<ms>     how long resposta=ocupada keeps the renderer busy
// The form posts to "Cnpjreva_Comprovante.asp", whose address carries nothing; the answer's shape goes in
// hidden fields. "/nunca" is never answered.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <utility>

namespace {

void Announce(const QString& event, const QJsonObject& data) {
  QTextStream out(stdout);
  out << event << ' ' << QDateTime::currentMSecsSinceEpoch() << ' '
      << QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)) << Qt::endl;
}

QJsonObject FormFields(QByteArray formBody) {
  QJsonObject fields;
  for (QByteArray pair : formBody.replace('+', ' ').split('&')) {
    if (pair.isEmpty()) continue;
    const qsizetype equal = pair.indexOf('=');
    const QByteArray name = equal < 0 ? pair : pair.left(equal);
    const QByteArray value = equal < 0 ? QByteArray() : pair.mid(equal + 1);
    fields[QString::fromUtf8(QByteArray::fromPercentEncoding(name))] =
        QString::fromUtf8(QByteArray::fromPercentEncoding(value));
  }
  return fields;
}

QByteArray HtmlEscaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

constexpr char kFixtureCnpj[] = "11.222.333/0001-81";

// Reports the field as loaded; watches the CNPJ field from the page's own world: once its "onkeyup"
// attribute is emptied, fires a key event to learn whether the page's handler still runs, reports what it
// sees, and submits when asked to.
constexpr char kQueryScript[] = R"js(
const formulario = document.getElementById('frmConsulta');
const campoDoFormulario = formulario && formulario.elements.namedItem('cnpj');
fetch('/pagina', {method: 'POST', body: JSON.stringify({cnpj: campoDoFormulario ? campoDoFormulario.value : null})});
const campo = document.getElementById('cnpj');
if (campo) {
  new MutationObserver(() => {
    if (campo.getAttribute('onkeyup') !== '') return;
    window.mascaraRodou = false;
    campo.dispatchEvent(new KeyboardEvent('keyup'));
    const estado = {cnpj: campo.value, onkeyup: campo.getAttribute('onkeyup'),
                    mascara: window.mascaraRodou === true};
    fetch('/campo', {method: 'POST', body: JSON.stringify(estado)}).then(() => {
      if (ENVIO_AUTOMATICO === '' || campo.value === '') return;
      if (TROCA !== '') campo.value = TROCA;
      const desafio = document.getElementById('souHumano');
      if (ENVIO_AUTOMATICO === '1' && desafio) desafio.click();
      formulario.submit();
    });
  }).observe(campo, {attributes: true, attributeFilter: ['onkeyup']});
}
const desafio = document.getElementById('souHumano');
if (desafio) {
  desafio.addEventListener('change', () => {
    document.getElementById('h-captcha-response').value = desafio.checked ? 'P1_replica-token' : '';
  });
}
)js";

constexpr char kStyle[] =
    "<style>body{font-family:sans-serif;margin:0;background:#f4f4f4}"
    "header{background:#1351b4;color:#fff;padding:14px 24px;font-size:20px}"
    "main{max-width:640px;margin:32px auto;background:#fff;padding:24px 32px;border:1px solid #ccc}"
    "label{display:block;font-weight:bold;margin:12px 0 4px}"
    "input[type=text]{font-size:18px;padding:6px;width:260px}"
    ".desafio{margin:20px 0;padding:16px;border:1px solid #d3d3d3;width:280px;background:#f9f9f9}"
    ".desafio label{display:inline;font-weight:normal}"
    "button{font-size:16px;padding:8px 20px}</style>";

QByteArray Page(const char* title, const QByteArray& main, const QByteArray& mainClass = {}) {
  return QByteArray("<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>") + title +
         "</title>" + kStyle +
         "</head>\n<body><header>Receita Federal - Cadastro Nacional da Pessoa Jurídica</header><main" +
         (mainClass.isEmpty() ? QByteArray() : " class=\"" + mainClass + "\"") + ">" + main +
         "</main></body></html>\n";
}

QHttpServerResponse QueryPage(const QHttpServerRequest& request) {
  const QUrlQuery parameters = request.query();
  const QString cnpj = parameters.queryItemValue("cnpj", QUrl::FullyDecoded);
  Announce("CONSULTA", {{"cnpj", parameters.hasQueryItem("cnpj") ? QJsonValue(cnpj) : QJsonValue()}});
  const QString page = parameters.queryItemValue("pagina");
  if (page == "xml") {
    return QHttpServerResponse("application/xml",
                               "<?xml version=\"1.0\"?><consulta><cnpj id=\"cnpj\"/></consulta>");
  }
  QByteArray script = kQueryScript;
  const QString submission = parameters.queryItemValue("auto");
  script.replace("ENVIO_AUTOMATICO", submission == "1"            ? "'1'"
                                     : submission == "semdesafio" ? "'semdesafio'"
                                                                  : "''");
  script.replace("TROCA", QJsonDocument(QJsonArray{parameters.queryItemValue("trocar", QUrl::FullyDecoded)})
                              .toJson(QJsonDocument::Compact)
                              .mid(1)
                              .chopped(1));
  if (page == "semcorpo") {
    script += "document.addEventListener('DOMContentLoaded', () => document.body.remove());\n";
  }
  const QByteArray fieldId = page == "renomeado" ? "txtCnpjConsulta" : "cnpj";
  const QByteArray cnpjField = page == "semcnpj"
                                   ? QByteArray()
                                   : "<input type=\"text\" id=\"" + fieldId +
                                         "\" name=\"cnpj\" maxlength=\"40\" value=\"" + HtmlEscaped(cnpj) +
                                         "\" onkeyup=\"window.mascaraRodou = true\">";
  const QByteArray challenge = page == "semdesafio"
                                   ? QByteArray()
                                   : "<div class=\"desafio\"><input type=\"checkbox\" id=\"souHumano\">"
                                     "<label for=\"souHumano\"> Sou humano</label>"
                                     "<textarea id=\"h-captcha-response\" name=\"h-captcha-response\" "
                                     "style=\"display:none\"></textarea></div>";
  // A page that uses the answer's class for its own form, with the answer's number label over the field.
  const bool withContent = page == "conteudo" || page == "conteudorotulo";
  const QByteArray help =
      page == "conteudo" ? "<p>NÚMERO DE INSCRIÇÃO</p>\n<p>Informe os 14 caracteres do CNPJ</p>\n" : "";
  const QByteArray labelLast = page == "conteudorotulo" ? "\n<p>NÚMERO DE INSCRIÇÃO</p>" : "";
  return QHttpServerResponse(
      "text/html; charset=utf-8",
      Page("Emissão de Comprovante de Inscrição e de Situação Cadastral",
           "<h2>Emissão de Comprovante de Inscrição e de Situação Cadastral</h2>\n" + help +
               "<form id=\"frmConsulta\" method=\"post\" action=\"Cnpjreva_Comprovante.asp\">"
               "<input type=\"hidden\" name=\"resposta\" value=\"" +
               HtmlEscaped(parameters.queryItemValue("resposta")) +
               "\"><input type=\"hidden\" name=\"espera\" value=\"" +
               HtmlEscaped(parameters.queryItemValue("espera")) + "\"><label for=\"" + fieldId +
               "\">CNPJ:</label>" + cnpjField + challenge +
               "<button type=\"submit\">Consultar</button></form>\n<script>" + script + "</script>" +
               labelLast,
           withContent ? "conteudo" : ""));
}

// The CNPJ in the register's mask when `text`, without its mask, is one; empty otherwise.
QString AsTheRegisterShowsIt(QString text) {
  text.remove('.').remove('/').remove('-');
  static const QRegularExpression kCnpj(QStringLiteral("^[0-9A-Z]{12}[0-9]{2}$"));
  if (!kCnpj.match(text).hasMatch()) return {};
  return text.left(2) + '.' + text.mid(2, 3) + '.' + text.mid(5, 3) + '/' + text.mid(8, 4) + '-' +
         text.mid(12);
}

// Page text that only a script puts into the DOM: control characters a value may carry.
constexpr char kControlsScript[] =
    "<script>document.getElementById('controles').textContent = "
    "'A\\u0001B\\u0008C\\u000BD\\u001FE\\u007FF\\u0000G\\u0085H';</script>";

// Elements whose content the engine gives back raw, holding references of line ends, in the company
// name's and the street's cells.
constexpr char kHiddenName[] =
    "EXEMPLO<script>var x = '&NewLine;x';</script><style>p::after{content:'&Tab;'}</style>"
    "<noscript>&NewLine;SEM SCRIPT</noscript><template>&NewLine;MODELO</template> LTDA";

QByteArray AnswerContent(const QString& type, const QJsonObject& form, QByteArray content) {
  const QString cnpj = AsTheRegisterShowsIt(form["cnpj"].toString());
  if (!cnpj.isEmpty()) content.replace(kFixtureCnpj, HtmlEscaped(cnpj));
  const auto replace_ = [&content](const char* before, const QByteArray& after) {
    content.replace(before, after);
  };
  if (type == "oculto") {
    replace_("EXEMPLO COMERCIO DE PECAS &amp; SERVICOS LTDA", kHiddenName);
    replace_("<b>AV PAULISTA</b>",
             "<b>AV<textarea>&NewLine;&Tab;</textarea>PAULISTA<xmp>&NewLine;</xmp></b>");
    replace_("<b>CONJ 101   ANDAR 10</b>", "<b id=\"controles\"></b>");
  } else if (type == "vazios") {
    replace_("<b>********</b>", "<b></b>");
    replace_("<b>(11) 3333-4444</b>", "<b></b>");
  }
  return content;
}

QByteArray AnswerScripts(const QString& type, const QJsonObject& form) {
  if (type == "ocupada") {
    const int busyFor = form["espera"].toString().isEmpty() ? 5000 : form["espera"].toString().toInt();
    return "<script>{const fim = Date.now() + " + QByteArray::number(busyFor) +
           "; while (Date.now() < fim) {}}</script>";
  }
  if (type == "alerta") {
    return "<script>alert('Consulta realizada');</script>";
  }
  if (type == "recurso") return "<img src=\"/nunca\" alt=\"\">";
  if (type == "oculto") return kControlsScript;
  return {};
}

// The answer page for the submitted form, or the register's error page when the challenge was not solved.
QHttpServerResponse AnswerPage(const QHttpServerRequest& request, const QString& contentFile) {
  QJsonObject form = FormFields(request.body());
  Announce("RESPOSTA", {{"formulario", form},
                        {"endereco", request.url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)}});
  if (form["h-captcha-response"].toString().isEmpty()) {
    return QHttpServerResponse("text/html; charset=utf-8",
                               Page("Erro na Consulta",
                                    "<h2>Erro na Consulta</h2><p>Não foi possível concluir a consulta. "
                                    "Marque \"Sou humano\" e tente novamente.</p>"
                                    "<p><a href=\"Cnpjreva_Solicitacao.asp\">Voltar</a></p>"));
  }
  const QString type = form["resposta"].toString();
  QByteArray content;
  if (type == "rotulo") {
    content =
        "<table><tr><td><font size=\"1\">NÚMERO DE INSCRIÇÃO</font><br>\n<b>11.222.333/0001-81</b><br>\n"
        "<font size=\"1\">UF</font></td></tr></table>";
  } else if (type == "erro") {
    content = "<table><tr><td><b>CNPJ não encontrado</b></td></tr></table>";
  } else {
    QFile file(contentFile);
    if (!file.open(QIODevice::ReadOnly)) {
      return QHttpServerResponse(QByteArrayLiteral("text/plain"), file.errorString().toUtf8(),
                                 QHttpServerResponse::StatusCode::InternalServerError);
    }
    content = AnswerContent(type, form, file.readAll());
  }
  const QByteArray className = type == "maiusculas" ? "CONTEUDO"
                               : type == "destaque" ? "conteudo destaque"
                                                    : "conteudo";
  const QByteArray html =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
      "<title>Comprovante de Inscrição e de Situação Cadastral</title></head>\n<body>"
      "<div id=\"principal\"><div class=\"" +
      className + "\">" + content + "</div></div>\n<p>Emitido pela réplica.</p>" + AnswerScripts(type, form) +
      "</body></html>\n";
  return QHttpServerResponse("text/html; charset=utf-8", html);
}

// Sends `response` at once, `delay` milliseconds later, or never ("nunca"). A held response whose
// client has gone is dropped unsent and its responder left alone, as its socket is gone too.
void Deliver(const QString& delay, QHttpServerResponse response, QHttpServerResponder&& responder) {
  if (delay.isEmpty()) return response.write(std::move(responder));
  using Held = std::pair<QHttpServerResponse, QHttpServerResponder>;
  auto* held = new Held(std::move(response), std::move(responder));
  if (delay == "nunca") return;
  QTimer::singleShot(delay.toInt(), [held, socket = QPointer<QTcpSocket>(held->second.socket())] {
    if (!socket) return;
    held->first.write(std::move(held->second));
    delete held;
  });
}

void AnnounceBody(const QString& event, const QHttpServerRequest& request) {
  Announce(event, QJsonDocument::fromJson(request.body()).object());
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser options;
  options.addOption({"porta", "Port to listen on (0: any free one).", "n", "0"});
  options.addOption({"conteudo", "File with the inner HTML of the answer's content element.", "arquivo"});
  options.addHelpOption();
  options.process(app);
  const QString contentFile = options.value("conteudo");
  if (!QFile::exists(contentFile)) {
    std::fprintf(stderr, "kestcnpj_replica: answer content file not found: %s\n", qPrintable(contentFile));
    return 2;
  }

  QHttpServer server;
  server.route("/Servicos/cnpjreva/Cnpjreva_Solicitacao.asp",
               [](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                 Deliver(request.query().queryItemValue("atraso"), QueryPage(request), std::move(responder));
               });
  server.route("/Servicos/cnpjreva/Cnpjreva_Comprovante.asp", QHttpServerRequest::Method::Post,
               [contentFile](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                 QHttpServerResponse response = AnswerPage(request, contentFile);
                 if (FormFields(request.body())["resposta"].toString() != "truncada") {
                   return response.write(std::move(responder));
                 }
                 // Announces more than it sends and keeps the connection: the page never completes.
                 responder.writeStatusLine();
                 responder.writeHeader("Content-Type", "text/html; charset=utf-8");
                 responder.writeHeader("Content-Length", QByteArray::number(response.data().size() + 1000));
                 responder.writeBody(response.data());
                 new QHttpServerResponder(std::move(responder));
               });
  server.route("/nunca", [](const QHttpServerRequest&, QHttpServerResponder&& responder) {
    new QHttpServerResponder(std::move(responder));
  });
  server.route("/PessoaJuridica/CNPJ/cnpjreva/cnpjreva_solicitacao2.asp",
               [](const QHttpServerRequest& request) {
                 Announce("ANTIGA", {{"endereco", request.url().toString()}});
                 return QHttpServerResponse(
                     "text/html; charset=utf-8",
                     "<!DOCTYPE html>\n<html><head><title>404 - Arquivo ou diretório não encontrado"
                     "</title></head><body><h2>404 - Arquivo ou diretório não encontrado.</h2></body>"
                     "</html>\n",
                     QHttpServerResponse::StatusCode::NotFound);
               });
  for (const char* event : {"PAGINA", "CAMPO"}) {
    server.route("/" + QString::fromLatin1(event).toLower(), [event](const QHttpServerRequest& request) {
      AnnounceBody(QString::fromLatin1(event), request);
      return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
    });
  }
  const quint16 port = server.listen(QHostAddress::LocalHost, options.value("porta").toUShort());
  if (port == 0) {
    std::fputs("kestcnpj_replica: can't listen on 127.0.0.1\n", stderr);
    return 1;
  }
  QTextStream(stdout) << "PORT " << port << Qt::endl;
  return app.exec();
}
