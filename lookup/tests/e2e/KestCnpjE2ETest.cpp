// The real KestCnpj under an X server with the real browser engine, against the replica of the register's
// pages, meeting its caller through real files in a fresh temporary folder.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Cp1252.h"
#include "KestTest.h"
#include "VirtualDisplay.h"

namespace kestcnpj {
namespace {

namespace fs = std::filesystem;
using testing::StartsWith;

constexpr int kProcessWait = 30000;  // ms; the bound of every wait on a program
constexpr int kShortWait = 1500;     // ms; how long a program that must stay open is watched

// The response to the replica's answer page for `cnpj` as the register writes it (in its mask), as the
// caller reads it (Windows-1252, CR LF).
std::string ExpectedResponse(const std::string& cnpj = "11.222.333/0001-81") {
  std::string response = ReadFile(KESTCNPJ_EXPECTED_RESPONSE);
  const std::string_view inFixture = "11.222.333/0001-81";
  return response.replace(response.find(inFixture), inFixture.size(), kest::Utf8ToCp1252(cnpj));
}

// Where the register serves its query page today, and where it did before.
const QString kQueryPath = QStringLiteral("/Servicos/cnpjreva/Cnpjreva_Solicitacao.asp");
const QString kFormerPath = QStringLiteral("/PessoaJuridica/CNPJ/cnpjreva/cnpjreva_solicitacao2.asp");

// A display for the program: the one the session has, or an Xvfb server on a free display number.
class XEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "kestcnpj_e2e_tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QCoreApplication>(argc, argv);
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) return;
    xvfb_ = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(xvfb_->name().empty()) << "Xvfb did not start";
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb_->name()));
  }
  void TearDown() override {
    xvfb_.reset();
    application_.reset();
  }

 private:
  std::unique_ptr<QCoreApplication> application_;
  std::unique_ptr<VirtualDisplay> xvfb_;
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new XEnvironment);

// Presses and releases the left mouse button at (x, y) of the display, as a person's click does, through
// the X server's test extension (libXtst, loaded at run time like the engine itself loads it).
bool Click(int x, int y) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  if (!x11 || !xtst) return false;
  const auto openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  const auto sync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
  const auto closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
  const auto move =
      reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(xtst, "XTestFakeMotionEvent"));
  const auto button =
      reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeButtonEvent"));
  void* display = openDisplay && sync && closeDisplay && move && button ? openDisplay(nullptr) : nullptr;
  if (!display) return false;
  move(display, -1, x, y, 0);
  button(display, 1, 1, 0);
  button(display, 1, 0, 0);
  sync(display, 0);
  closeDisplay(display);
  return true;
}

// Presses and releases the Return key, as a person answering the dialog that has the focus does.
bool PressReturn() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  if (!x11 || !xtst) return false;
  const auto openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  const auto sync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
  const auto closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
  const auto keycode =
      reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11, "XKeysymToKeycode"));
  const auto key =
      reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeKeyEvent"));
  void* display = openDisplay && sync && closeDisplay && keycode && key ? openDisplay(nullptr) : nullptr;
  if (!display) return false;
  constexpr unsigned long kReturn = 0xFF0D;
  key(display, keycode(display, kReturn), 1, 0);
  key(display, keycode(display, kReturn), 0, 0);
  sync(display, 0);
  closeDisplay(display);
  return true;
}

// The colours of the display's pixels in a rectangle (0xRRGGBB), as ImageMagick's "import" reads them;
// empty when it can't.
std::vector<unsigned long> Pixels(int x, int y, int width, int height) {
  QProcess import;
  import.start("import", {"-silent", "-window", "root", "-depth", "8", "-crop",
                          QStringLiteral("%1x%2+%3+%4").arg(width).arg(height).arg(x).arg(y), "txt:-"});
  if (!import.waitForFinished(10000)) return {};
  std::vector<unsigned long> pixels;
  for (const QByteArray& line : import.readAllStandardOutput().split('\n')) {
    const qsizetype hash = line.indexOf(" #");
    if (line.startsWith('#') || hash < 0) continue;
    pixels.push_back(line.mid(hash + 2, 6).toULong(nullptr, 16));
  }
  return pixels;
}

// The browser engine's renderers below `pid`: the processes its zygotes fork, which keep the zygote's
// command line.
std::vector<pid_t> Renderers(pid_t pid) {
  const auto parentOf = [](const fs::path& process) {
    std::ifstream file(process / "stat");
    std::string line;
    std::getline(file, line);
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) return pid_t{0};
    std::istringstream fields(line.substr(end + 2));
    char state;
    pid_t ppid = 0;
    fields >> state >> ppid;
    return ppid;
  };
  std::vector<pid_t> descendants{pid};
  std::vector<pid_t> renderers;
  for (std::size_t k = 0; k < descendants.size(); ++k) {
    const bool zygote =
        ReadFile("/proc/" + std::to_string(descendants[k]) + "/cmdline").find("--type=zygote") !=
        std::string::npos;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos ||
          parentOf(entry.path()) != descendants[k]) {
        continue;
      }
      descendants.push_back(std::stoi(name));
      if (zygote) renderers.push_back(descendants.back());
    }
  }
  return renderers;
}

// One line the replica printed: its event and the data that came with it.
struct ReplicaEvent {
  QString event;
  QJsonObject data;
};

class KestCnpj : public testing::Test {
 protected:
  void SetUp() override {
    // The replica reads the answer's content for every answer, so a test may rewrite its copy.
    fs::copy_file(KESTCNPJ_ANSWER_CONTENT, ContentPath());
    replica_.start(KESTCNPJ_REPLICA, {"--conteudo", QString::fromStdString(ContentPath().string())});
    const std::optional<QString> port = ReplicaLine("PORT");
    ASSERT_TRUE(port) << replica_.readAllStandardError().toStdString();
    port_ = *port;
  }

  void TearDown() override {
    for (QProcess* process : {&program_, &replica_}) {
      process->kill();
      process->waitForFinished(5000);
    }
  }

  void WriteRequest(const std::string& utf8) {
    WriteFile(folder_ / "ConsultaCnpjReq.temp", kest::Utf8ToCp1252(utf8));
  }
  void WriteEarlierResponse() {
    WriteFile(folder_ / "ConsultaCnpjResp.temp", "RESPCONSULTACNPJ|anterior|\r\n");
  }

  fs::path ContentPath() const { return folder_ / "conteudo.html"; }

  // Starts KestCnpj on the replica's query page (or another of its paths) with these query parameters.
  void Start(const QString& parameters, const QString& path = kQueryPath) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString folder = QString::fromStdString(folder_.string());
    environment.insert("TMPDIR", folder);
    environment.insert("XDG_RUNTIME_DIR", folder);
    environment.insert("KESTCNPJ_TRACE", folder + "/trace");
    environment.insert("KESTCNPJ_QUERY_URL", "http://127.0.0.1:" + port_ + path + "?" + parameters);
    if (geteuid() == 0) environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    environment.insert("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
    program_.setProcessEnvironment(environment);
    program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program_.setStandardOutputFile(QProcess::nullDevice());
    program_.start(KESTCNPJ_PROGRAM, {});
    ASSERT_TRUE(program_.waitForStarted(kProcessWait));
  }

  // True when the program ends by itself within the bound; otherwise it is killed.
  bool EndsByItself(int wait = kProcessWait) {
    if (program_.waitForFinished(wait)) return program_.exitStatus() == QProcess::NormalExit;
    program_.kill();
    return false;
  }

  // True when the program is still running after a while.
  bool StaysOpen() { return !program_.waitForFinished(kShortWait); }

  // The rest of the first line the replica prints that begins with `event`.
  std::optional<QString> ReplicaLine(const QString& event) {
    QDeadlineTimer deadline(kProcessWait);
    while (true) {
      while (replica_.canReadLine()) {
        const QString line = QString::fromUtf8(replica_.readLine()).trimmed();
        if (line.startsWith(event + ' ')) return line.mid(event.size() + 1);
      }
      if (deadline.hasExpired() || !replica_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
        return std::nullopt;
      }
    }
  }

  // What the replica saw of an event: "<milliseconds> <json object>".
  std::optional<QJsonObject> ReplicaEventOf(const QString& event) {
    const std::optional<QString> line = ReplicaLine(event);
    if (!line) return std::nullopt;
    return QJsonDocument::fromJson(line->section(' ', 1).toUtf8()).object();
  }

  // The program's trace: its steps with their details, in order.
  std::vector<std::pair<std::string, std::string>> Trace() {
    std::vector<std::pair<std::string, std::string>> steps;
    std::ifstream file(folder_ / "trace");
    for (std::string line; std::getline(file, line);) {
      const QStringList parts = QString::fromStdString(line).split(' ');
      if (parts.size() < 3) continue;
      const QJsonArray detail = QJsonDocument::fromJson("[" + parts.mid(2).join(' ').toUtf8() + "]").array();
      steps.emplace_back(parts[1].toStdString(), detail.at(0).toString().toStdString());
    }
    return steps;
  }

  std::string TraceDetail(const std::string& step) {
    for (const auto& [p, detail] : Trace()) {
      if (p == step) return detail;
    }
    return "<" + step + " not traced>";
  }

  // True when the trace holds these steps in this order, others between them, each with a detail that
  // ends with the given text.
  bool InOrder(std::initializer_list<std::pair<std::string_view, std::string_view>> expected) {
    auto next = expected.begin();
    for (const auto& [step, detail] : Trace()) {
      if (next == expected.end()) break;
      if (step == next->first && detail.ends_with(next->second)) ++next;
    }
    return next == expected.end();
  }

  // Waits until the trace holds these steps in this order; false after the bound.
  bool AwaitOrder(std::initializer_list<std::pair<std::string_view, std::string_view>> expected) {
    for (QDeadlineTimer deadline(kProcessWait); !deadline.hasExpired(); program_.waitForFinished(50)) {
      if (InOrder(expected)) return true;
    }
    return InOrder(expected);
  }

  // The trace's steps, one "<step> <detail>" each, for a failure's message.
  std::string TraceText() {
    std::string text;
    for (const auto& [step, detail] : Trace()) text += step + " " + detail + "\n";
    return text;
  }

  // Waits until the trace holds `step` with `detail` (any detail when null); false after the bound.
  bool AwaitTrace(const std::string& step, const char* detail = nullptr, int wait = kProcessWait) {
    QDeadlineTimer deadline(wait);
    while (!deadline.hasExpired()) {
      for (const auto& [p, d] : Trace()) {
        if (p == step && (!detail || d == detail)) return true;
      }
      program_.waitForFinished(50);
    }
    return false;
  }

  bool ResponseExists() { return fs::exists(folder_ / "ConsultaCnpjResp.temp"); }
  std::string Response() { return ReadFile(folder_ / "ConsultaCnpjResp.temp"); }

  const TempDir temp_;
  const fs::path folder_ = temp_.path();
  QString port_;
  QProcess replica_;
  QProcess program_;
};

// Quotes, a backslash and a closing script tag: the field must get exactly this text and run nothing.
const char kHostileCnpj[] = "11.222.333/0001-81\"'\\</script><script>document.title='x'</script>";

TEST_F(KestCnpj, WritesTheResponseAndEndsByItself) {
  WriteRequest(std::string("REQCONSULTACNPJ|") + kHostileCnpj + "|Cliente Ação Ltda|");
  const fs::path unfinished = folder_ / "ConsultaCnpjResp.temp.k1LLed";
  WriteFile(unfinished, "RESPCONSULTACNPJ|meia");
  Start("auto=1");

  const std::optional<QJsonObject> field = ReplicaEventOf("CAMPO");
  ASSERT_TRUE(field);
  EXPECT_EQ((*field)["cnpj"].toString().toStdString(), kHostileCnpj);
  EXPECT_EQ((*field)["onkeyup"].toString(), "");
  EXPECT_FALSE((*field)["mascara"].toBool()) << "the page's own key handler still runs";
  const std::optional<QJsonObject> submitted = ReplicaEventOf("RESPOSTA");
  ASSERT_TRUE(submitted);
  EXPECT_EQ((*submitted)["formulario"]["cnpj"].toString().toStdString(), kHostileCnpj);

  ASSERT_TRUE(EndsByItself());
  // The register answers for the CNPJ it knows, not for this text, which is none.
  EXPECT_EQ(Response(), ExpectedResponse());
  EXPECT_FALSE(fs::exists(folder_ / "ConsultaCnpjReq.temp"));
  EXPECT_FALSE(fs::exists(unfinished)) << "a killed run's half-written response stays";
  EXPECT_EQ(TraceDetail("caption"), "Cliente Ação Ltda");
}

// The register's pages as they are today, and an answer whose values test the response's text: one row of
// the table per field, all in one lookup.
TEST_F(KestCnpj, AlphanumericCnpjAndAwkwardValuesThroughTheRegistersPages) {
  const std::string cnpj = "12.ABC.345/01DE-35";
  std::string content = ReadFile(ContentPath());
  for (const auto& [fromFixture, value] :
       std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"EXEMPLO COMERCIO DE PECAS &amp; SERVICOS LTDA",
            "PE&Ccedil;AS &amp; SERVI&#199;OS &lt;b&gt;LTDA&lt;/b&gt;"},
           {"AV PAULISTA", "AV A|B &#124; C"},
           {"<b>1000</b>", "<b>1&#xFF5C;2 3\u2502 4</b>"},
           {"CONJ 101   ANDAR 10", "SALA &#x2223; 3 \u2225 4"},
           {"CERQUEIRA CÉSAR", "&euro;&hellip;&#x1F600;&amp;nbsp;&nbsp;&amp;amp;"},
       }) {
    const size_t where = content.find(fromFixture);
    ASSERT_NE(where, std::string::npos) << fromFixture;
    content.replace(where, fromFixture.size(), value);
  }
  WriteFile(ContentPath(), content);
  WriteRequest("REQCONSULTACNPJ|" + cnpj + "|Cliente|");
  Start("auto=1");

  const std::optional<QJsonObject> queried = ReplicaEventOf("CONSULTA");
  ASSERT_TRUE(queried);
  EXPECT_EQ((*queried)["cnpj"].toString().toStdString(), cnpj) << "the address's cnpj item";
  const std::optional<QJsonObject> page = ReplicaEventOf("PAGINA");
  ASSERT_TRUE(page);
  EXPECT_EQ((*page)["cnpj"].toString().toStdString(), cnpj) << "the field as the page loaded";
  const std::optional<QJsonObject> submitted = ReplicaEventOf("RESPOSTA");
  ASSERT_TRUE(submitted);
  EXPECT_EQ((*submitted)["endereco"].toString(), "/Servicos/cnpjreva/Cnpjreva_Comprovante.asp");
  EXPECT_EQ((*submitted)["formulario"]["cnpj"].toString().toStdString(), cnpj);
  EXPECT_NE((*submitted)["formulario"]["h-captcha-response"].toString(), "") << "\"Sou humano\" ticked";

  ASSERT_TRUE(EndsByItself());
  EXPECT_EQ(Response(),
            "RESPCONSULTACNPJ|12.ABC.345/01DE-35|PE\xC7"
            "AS & SERVI\xC7OS <b>LTDA</b>||AV A[#]B [#] C|1[#]2 3[#] 4|"
            "01310-100|\x80\x85?&nbsp; &amp;|SALA [#] 3 [#][#] 4|3550308|6201501|(11) 3333-4444|\r\n");
}

TEST_F(KestCnpj, UnsolvedChallengeGetsTheErrorPageAndNoResponse) {
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start("auto=semdesafio");
  ASSERT_TRUE(ReplicaEventOf("RESPOSTA"));
  EXPECT_TRUE(StaysOpen());
  EXPECT_FALSE(ResponseExists());
}

TEST_F(KestCnpj, RenamedFieldIsFilledFromTheAddress) {
  WriteRequest("REQCONSULTACNPJ|11.222.333/0001-81|Cliente|");
  Start("pagina=renomeado");
  const std::optional<QJsonObject> page = ReplicaEventOf("PAGINA");
  ASSERT_TRUE(page);
  EXPECT_EQ((*page)["cnpj"].toString(), "11.222.333/0001-81");
}

TEST_F(KestCnpj, AnswerClassInCapitalsIsRecognised) {
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start("auto=1&resposta=maiusculas");
  ASSERT_TRUE(EndsByItself());
  EXPECT_EQ(Response(), ExpectedResponse());
}

TEST_F(KestCnpj, UnreadableAnswerEndsWithoutResponse) {
  WriteEarlierResponse();
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start("auto=1&resposta=rotulo");
  ASSERT_TRUE(EndsByItself());
  EXPECT_EQ(Response(), "RESPCONSULTACNPJ|anterior|\r\n");
  EXPECT_THAT(TraceDetail("erro-resposta"), StartsWith("Erro ao recuperar dados: "));
}

TEST_F(KestCnpj, AnswerAmongOtherClassesIsNotTheAnswer) {
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start("auto=1&resposta=destaque");
  ASSERT_TRUE(ReplicaEventOf("RESPOSTA"));
  EXPECT_TRUE(StaysOpen());
  EXPECT_FALSE(ResponseExists());
}

TEST_F(KestCnpj, WithoutRequestTheFieldGetsEmptyText) {
  WriteEarlierResponse();
  Start("auto=1");
  const std::optional<QJsonObject> field = ReplicaEventOf("CAMPO");
  ASSERT_TRUE(field);
  EXPECT_EQ((*field)["cnpj"].toString(), "");
  EXPECT_EQ((*field)["onkeyup"].toString(), "");
  EXPECT_EQ(TraceDetail("caption"), "Caption");
  EXPECT_TRUE(StaysOpen());
  EXPECT_EQ(Response(), "RESPCONSULTACNPJ|anterior|\r\n");
}

TEST_F(KestCnpj, ClosePictureEndsWithoutResponse) {
  WriteEarlierResponse();
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start("");
  ASSERT_TRUE(ReplicaEventOf("CAMPO"));
  // The close picture sits 58 px left of the window's right edge and 3 px below its top, 42 px square.
  const QStringList window = QString::fromStdString(TraceDetail("janela")).split(' ');
  ASSERT_EQ(window.size(), 4);
  ASSERT_TRUE(Click(window[0].toInt() + window[2].toInt() - 58 + 21, window[1].toInt() + 3 + 21));
  ASSERT_TRUE(EndsByItself());
  EXPECT_EQ(Response(), "RESPCONSULTACNPJ|anterior|\r\n");
}

struct PageCase {
  const char* name;
  const char* page;
  const char* firstAttempt;  // how the first attempt on a document ended
  const char* error;         // the error that failed it, if any
  bool pageShown;
  const QString& path = kQueryPath;
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class QueryPage : public KestCnpj, public testing::WithParamInterface<PageCase> {};

TEST_P(QueryPage, FirstAttemptMeetsTheRealDocument) {
  const PageCase& c = GetParam();
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start(QStringLiteral("pagina=") + c.page, c.path);
  // Attempts before the page has arrived find no document and are no attempts on it.
  std::string first;
  for (QDeadlineTimer deadline(kProcessWait); first.empty() && !deadline.hasExpired();
       program_.waitForFinished(50)) {
    for (const auto& [step, detail] : Trace()) {
      if (step == "tentativa" && detail != "sem documento") {
        first = detail.substr(detail.find(' ') + 1);  // without its number
        break;
      }
    }
  }
  EXPECT_EQ(first, c.firstAttempt) << TraceText();
  if (c.error) {
    EXPECT_EQ(TraceDetail("erro-tentativa"), c.error);
  }
  EXPECT_EQ(!TraceDetail("exibir-pagina").starts_with("<"), c.pageShown);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, QueryPage,
    testing::Values(PageCase{"WithoutBody", "semcorpo", "falhou", "BODY não encontrado", false},
                    PageCase{"XmlDocument", "xml", "falhou", "Documento HTML inválido", false},
                    PageCase{"WithoutCnpjField", "semcnpj", "falhou", nullptr, true},
                    PageCase{"WithoutChallenge", "semdesafio", "preenchida", nullptr, true},
                    PageCase{"FormerAddressAnswers404", "", "falhou", nullptr, true, kFormerPath}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// The answer page's own script keeps the renderer busy past the window's waits, 40 s past the 30 s after
// which the window once stopped asking: the question waits, and the answer is read once the page is free.
TEST_F(KestCnpj, AnswerPageBusyForLongIsStillRead) {
  constexpr int kBusy = 40000;
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start(QStringLiteral("auto=1&resposta=ocupada&espera=%1").arg(kBusy));
  ASSERT_TRUE(EndsByItself(kBusy + kProcessWait));
  EXPECT_EQ(Response(), ExpectedResponse());
  EXPECT_TRUE(InOrder(
      {{"estado", "PaginaPronta: campo preenchido"}, {"script-atrasado", ""}, {"resposta-gravada", ""}}))
      << TraceText();
}

// An alert of the answer page holds the page until the person closes it, however late.
TEST_F(KestCnpj, AnswerPageWithAnAlertIsReadOnceTheAlertIsClosed) {
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start("auto=1&resposta=alerta");
  ASSERT_TRUE(ReplicaEventOf("RESPOSTA"));
  // The window has asked and goes on waiting; the alert is still open.
  ASSERT_TRUE(AwaitTrace("script-atrasado"));
  EXPECT_TRUE(StaysOpen());
  EXPECT_FALSE(ResponseExists());
  ASSERT_TRUE(PressReturn());
  ASSERT_TRUE(EndsByItself());
  EXPECT_EQ(Response(), ExpectedResponse());
}

// An answer page that never completes loading: an image never served, or a body shorter than announced.
// The answer is read while its load is still under way, and written once.
TEST_F(KestCnpj, AnswerPageThatNeverCompletesIsRead) {
  for (const char* response : {"recurso", "truncada"}) {
    SCOPED_TRACE(response);
    fs::remove(folder_ / "trace");
    fs::remove(folder_ / "ConsultaCnpjResp.temp");
    WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
    Start(QStringLiteral("auto=1&resposta=") + response);
    ASSERT_TRUE(EndsByItself());
    EXPECT_EQ(Response(), ExpectedResponse());
    // The answer page's load started after the field was filled, and never ended.
    const std::vector<std::pair<std::string, std::string>> events = Trace();
    const auto filled = std::find(events.begin(), events.end(),
                                  std::pair<std::string, std::string>{"estado",
                                                                      "PreparandoPagina -> "
                                                                      "PaginaPronta: campo preenchido"});
    ASSERT_NE(filled, events.end()) << TraceText();
    EXPECT_EQ(
        std::count_if(filled, events.end(), [](const auto& p) { return p.first == "documento-completo"; }), 0)
        << TraceText();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const auto& p) { return p.first == "resposta-gravada"; }),
              1);
    EXPECT_TRUE(InOrder({{"carga-iniciada", ""},
                         {"estado", "ReadingAnswer: resposta encontrada"},
                         {"resposta-gravada", ""},
                         {"estado", "ReadingAnswer -> Fechada: fechar"}}))
        << TraceText();
  }
}

// Attempts before the query page has arrived find no document and use up none of the ten attempts:
// "Carregando..." stays, nothing blank is shown, and the page is filled once it arrives, here 13 s after
// it was asked for, when the ten attempts (the floor, then one a second) once ran out at about 10.5 s.
TEST_F(KestCnpj, QueryPageArrivingLateIsFilledWhenItArrives) {
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start("atraso=13000");
  ASSERT_TRUE(ReplicaEventOf("CAMPO"));
  ASSERT_TRUE(AwaitTrace("exibir-pagina"));
  // Every attempt before the page came found nothing; the first to find the page filled it.
  std::vector<std::string> steps;
  for (const auto& [step, detail] : Trace()) {
    if (step == "tentativa" || step == "exibir-pagina" || step == "status")
      steps.push_back(step + " " + detail);
  }
  ASSERT_GE(steps.size(), 3u) << TraceText();
  EXPECT_EQ(steps.back(), "exibir-pagina ");
  EXPECT_THAT(steps[steps.size() - 2], testing::EndsWith(" preenchida"));
  for (std::size_t i = 0; i + 2 < steps.size(); ++i) EXPECT_EQ(steps[i], "tentativa sem documento");
}

TEST_F(KestCnpj, QueryPageNeverAnsweringLeavesLoading) {
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start("atraso=nunca");
  ASSERT_TRUE(AwaitTrace("tentativa", "sem documento"));
  EXPECT_TRUE(StaysOpen());
  EXPECT_EQ(TraceDetail("exibir-pagina"), "<exibir-pagina not traced>");
  EXPECT_EQ(TraceDetail("status"), "<status not traced>");
  EXPECT_FALSE(InOrder({{"estado", "-> Desistiu: dez tentativas falharam"}}));
}

// The browser's own error page (nothing listens at the query page's address): after the last attempt the
// status panel, with the failure text, covers it.
TEST_F(KestCnpj, BrowsersErrorPageIsCoveredByTheStatusPanelWithTheFailure) {
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  replica_.kill();
  replica_.waitForFinished(5000);
  Start("");
  ASSERT_TRUE(AwaitTrace("estado", "PreparandoPagina -> Desistiu: dez tentativas falharam"));
  EXPECT_TRUE(InOrder({{"documento-completo", "falhou, pagina de erro"},
                       {"tentativa", "pagina de erro"},
                       {"status", "Não foi possível carregar a página de consulta. Tente novamente"},
                       {"estado", "Desistiu: dez tentativas falharam"}}))
      << TraceText();
  EXPECT_EQ(TraceDetail("exibir-pagina"), "<exibir-pagina not traced>");
  // The panel's grey, not the error page, fills the area below the top bar.
  const QStringList window = QString::fromStdString(TraceDetail("janela")).split(' ');
  ASSERT_EQ(window.size(), 4);
  const std::vector<unsigned long> corner = Pixels(window[0].toInt() + 5, window[1].toInt() + 60, 1, 1);
  EXPECT_EQ(corner, std::vector<unsigned long>{0x706C6C});
  EXPECT_TRUE(StaysOpen());
}

struct NoAnswerCase {
  const char* name;
  const char* parameters;
  const char* event;  // the replica's event after which the page is looked at
};

void PrintTo(const NoAnswerCase& c, std::ostream* out) { *out << c.name; }

class NoAnswer : public KestCnpj, public testing::WithParamInterface<NoAnswerCase> {};

// A content element without a CNPJ is no answer: nothing is written and the window stays.
TEST_P(NoAnswer, WritesNothingAndStaysOpen) {
  WriteEarlierResponse();
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start(GetParam().parameters);
  ASSERT_TRUE(ReplicaEventOf(GetParam().event));
  EXPECT_TRUE(AwaitTrace("sem-resposta"));
  EXPECT_TRUE(StaysOpen());
  EXPECT_EQ(Response(), "RESPCONSULTACNPJ|anterior|\r\n");
}

// A page that only looks like the answer is no answer: the session goes on, the field is filled, the
// challenge solved, and the register's answer written.
TEST_F(KestCnpj, QueryPageCarryingTheAnswersClassIsNoAnswer) {
  for (const char* page : {"conteudo", "conteudorotulo"}) {
    SCOPED_TRACE(page);
    fs::remove(folder_ / "trace");
    WriteEarlierResponse();
    WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
    Start(QStringLiteral("auto=1&pagina=") + page);
    ASSERT_TRUE(EndsByItself());
    EXPECT_EQ(Response(), ExpectedResponse());
    EXPECT_TRUE(InOrder({{"sem-resposta", ""}, {"tentativa", " preenchida"}, {"resposta-gravada", ""}}))
        << TraceText();
    EXPECT_FALSE(InOrder({{"erro-resposta", ""}}));
  }
}

// The person changed the field before submitting: the response carries the CNPJ the register answered
// for, not the one asked for.
TEST_F(KestCnpj, ResponseCarriesTheRegistersCnpj) {
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start("auto=1&trocar=12ABC34501DE35");
  ASSERT_TRUE(EndsByItself());
  EXPECT_EQ(Response(), ExpectedResponse("12.ABC.345/01DE-35"));
}

// What the answer page holds that no person sees, and values left empty, one row per variant of the page.
struct ValuesCase {
  const char* name;
  const char* response;
  const char* line;
};

void PrintTo(const ValuesCase& c, std::ostream* out) { *out << c.name; }

class ResponseValues : public KestCnpj, public testing::WithParamInterface<ValuesCase> {};

TEST_P(ResponseValues, ResponseIsOneLineOfThePagesText) {
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start(QStringLiteral("auto=1&resposta=") + GetParam().response);
  ASSERT_TRUE(EndsByItself());
  EXPECT_EQ(Response(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, ResponseValues,
    testing::Values(
        // Script, style, noscript and template contents dropped; line-end references of textarea and xmp,
        // and the control characters the page's script put into the complement, as spaces.
        ValuesCase{"HiddenTextAndControlCharacters", "oculto",
                   "RESPCONSULTACNPJ|11.222.333/0001-81|EXEMPLO LTDA||AV PAULISTA|1000|01310-100|"
                   "CERQUEIRA C\xC9SAR|A B C D E F G H|3550308|6201501|(11) 3333-4444|\r\n"},
        ValuesCase{
            "EmptyTradeNameAndTelephone", "vazios",
            "RESPCONSULTACNPJ|11.222.333/0001-81|EXEMPLO COMERCIO DE PECAS & SERVICOS LTDA||AV PAULISTA|"
            "1000|01310-100|CERQUEIRA C\xC9SAR|CONJ 101 ANDAR 10|3550308|6201501||\r\n"}),
    [](const testing::TestParamInfo<ValuesCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Variants, NoAnswer,
    testing::Values(NoAnswerCase{"ErrorPage", "auto=1&resposta=erro", "RESPOSTA"},
                    NoAnswerCase{"QueryPageUsingTheClassIsStillFilled", "pagina=conteudo", "CAMPO"}),
    [](const testing::TestParamInfo<NoAnswerCase>& info) { return std::string(info.param.name); });

TEST_F(KestCnpj, KilledRendererReloadsThePageAndFillsItAgain) {
  WriteRequest("REQCONSULTACNPJ|11222333000181|Cliente|");
  Start("");
  ASSERT_TRUE(ReplicaEventOf("CAMPO"));
  const std::vector<pid_t> renderers = Renderers(static_cast<pid_t>(program_.processId()));
  ASSERT_FALSE(renderers.empty());
  for (const pid_t pid : renderers) kill(pid, SIGKILL);
  ASSERT_TRUE(ReplicaEventOf("CAMPO")) << "the reloaded page was not filled";
  EXPECT_TRUE(AwaitOrder({{"estado", "PreparandoPagina -> PaginaPronta: campo preenchido"},
                          {"renderizador-terminou", ""},
                          {"tentativa", " renderizador"},
                          {"estado", "PaginaPronta -> PreparandoPagina: renderizador terminou"},
                          {"tentativa", " preenchida"},
                          {"estado", "PreparandoPagina -> PaginaPronta: campo preenchido"}}))
      << TraceText();
}

// Without a window manager nothing orders the windows but the order they appear in: the box must come
// after the full-screen window.
TEST_F(KestCnpj, RequestErrorBoxShowsAboveTheWindow) {
  ASSERT_EQ(mkfifo((folder_ / "ConsultaCnpjReq.temp").c_str(), 0600), 0);
  Start("");
  ASSERT_TRUE(AwaitTrace("erro-requisicao"));
  const QStringList window = QString::fromStdString(TraceDetail("janela")).split(' ');
  ASSERT_EQ(window.size(), 4);
  const int x = window[0].toInt(), y = window[1].toInt(), width = window[2].toInt(),
            height = window[3].toInt();
  const unsigned long kStatusGrey = 0x706C6C;
  // The status panel's corner shows the window; the middle, above the panel's caption, the box.
  const auto boxVisible = [&] {
    const std::vector<unsigned long> corner = Pixels(x + 5, y + height - 6, 1, 1);
    const std::vector<unsigned long> middle = Pixels(x + width / 2 - 40, y + height / 2 - 30, 80, 30);
    return corner == std::vector<unsigned long>{kStatusGrey} &&
           std::any_of(middle.begin(), middle.end(),
                       [&](unsigned long colour) { return colour != kStatusGrey; });
  };
  QDeadlineTimer deadline(10000);
  while (!boxVisible() && !deadline.hasExpired()) program_.waitForFinished(100);
  EXPECT_TRUE(boxVisible());
  EXPECT_EQ(TraceDetail("navegar"), "<navegar not traced>");
}

}  // namespace
}  // namespace kestcnpj
