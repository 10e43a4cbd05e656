// The document model over the real browser engine: its searches, the fill and the answer's reading, on
// pages given as data addresses, on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <ostream>

#include "browser/WebDocumentModel.h"

namespace kestcnpj {
namespace {

// Long enough for the engine to start and for the two-second busy script below. A wait that runs
// out fails the test instead of hanging it.
constexpr int kWait = 20000;  // ms; every wait for the engine is bounded by this

// Creates the single QApplication that all tests share before the first test runs, and destroys it
// after the last.
class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // Set before the QApplication exists, since the platform plugin is chosen when that object is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's sandbox refuses to run as root.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine requires this attribute to be set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // argc and argv are static because QApplication keeps referring to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "kestcnpj_browser_tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QApplication> application_;
};

// Registering during static initialization makes gtest call SetUp before any test, and gtest takes
// ownership of the environment object.
[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

// Puts the page in the address itself as base64 UTF-8, so no server or file is needed. The type
// lets a case load XML instead of HTML.
QUrl DataUrl(const QByteArray& content, const QByteArray& type = "text/html") {
  return QUrl(QStringLiteral("data:") + type + ";charset=utf-8;base64," + content.toBase64());
}

class WebModel : public testing::Test {
 protected:
  void SetUp() override {
    // Short waits, so that a page busy for a second or two is looked at again many times.
    model_ = std::make_unique<WebDocumentModel>(
        AskAgain{std::chrono::milliseconds(20), std::chrono::milliseconds(100)});
    // Counts every finished load so that Load can wait for the one it started.
    model_->OnLoadFinished([this](const LoadEnd&) { ++loadsFinished_; });
  }

  // Records the count before navigating, so only a load that finishes after this call ends the
  // wait. ASSERT stops the test when no load finishes.
  void Load(const QUrl& address) {
    const int before = loadsFinished_;
    model_->Navigate(address);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadsFinished_ > before; }, kWait));
  }

  // Fills the element with the given id through FillField and waits for its callback. If the wait
  // runs out, the expectation fails and a default AttemptResult is returned.
  AttemptResult Fill(const QString& field, const QString& value) {
    std::optional<AttemptResult> result;
    model_->FillField({"g-recaptcha-response", field, value, "OnKeyUp"},
                      [&](const AttemptResult& r) { result = r; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kWait));
    return result.value_or(AttemptResult{});
  }

  // The outer optional says whether the callback ran. The inner one is the callback's answer,
  // which is empty when no element qualifies, and that inner value is returned.
  std::optional<QString> ReadContent() {
    std::optional<std::optional<QString>> answer;
    model_->ReadContent("conteudo", [&](const std::optional<QString>& text) { answer = text; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWait));
    return answer.value_or(std::nullopt);
  }

  // The value of a JavaScript expression in the page's own world, as text.
  QString Evaluate(const QString& expression) {
    std::optional<QString> value;
    static_cast<QWebEngineView*>(model_->View())
        ->page()
        ->runJavaScript("String(" + expression + ")", [&](const QVariant& v) { value = v.toString(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return value.has_value(); }, kWait));
    return value.value_or(QString());
  }

  std::unique_ptr<WebDocumentModel> model_;
  int loadsFinished_ = 0;
};

using Outcome = AttemptResult::Outcome;

// A page with its MIME type, the id to look for, the result FillField must report, and where the
// value must land.
struct FieldCase {
  const char* name;
  QByteArray page;
  QByteArray type;
  QString field;
  AttemptResult expected;
  const char* marked;  // the element that must hold the value: its name attribute, or null
};

void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class Field : public WebModel, public testing::WithParamInterface<FieldCase> {};

// The value holds quotes and a closing script tag. It must reach the element unchanged, both as
// the live value and as the value attribute.
TEST_P(Field, FindsTheFirstMatchingFieldAndFillsIt) {
  const FieldCase& c = GetParam();
  Load(DataUrl(c.page, c.type));
  const AttemptResult result = Fill(c.field, "12.ABC.345/01DE-35\"'</script>");
  EXPECT_EQ(result.outcome, c.expected.outcome);
  EXPECT_EQ(result.passedProbe, c.expected.passedProbe);
  EXPECT_EQ(result.error, c.expected.error);
  if (c.marked) {
    const QString element = QStringLiteral("document.getElementsByName('%1')[0]").arg(c.marked);
    EXPECT_EQ(Evaluate(element + ".value"), "12.ABC.345/01DE-35\"'</script>");
    EXPECT_EQ(Evaluate(element + ".getAttribute('value')"), "12.ABC.345/01DE-35\"'</script>");
  }
}

// Ids match whole and in any letter case, accents included, and the first matching element wins.
// An element with no HTML interface, a page without a body, a refused key handler and a non-HTML
// document each fail with their own message. Among these cases, passedProbe is false only for the
// missing body and the XML document. With the refused handler, the value is still set.
INSTANTIATE_TEST_SUITE_P(
    Cases, Field,
    testing::Values(
        FieldCase{"IdInOtherLetterCase",
                  "<input id=CNPJ name=a>",
                  "text/html",
                  "cnpj",
                  {Outcome::Filled, true, {}},
                  "a"},
        FieldCase{"AccentedIdInOtherCase",
                  "<input id='AÇÃO' name=a>",
                  "text/html",
                  "ação",
                  {Outcome::Filled, true, {}},
                  "a"},
        FieldCase{"FirstOfSeveral",
                  "<input id=x name=z><input id=cnpj name=a><input id=cnpj name=b>",
                  "text/html",
                  "cnpj",
                  {Outcome::Filled, true, {}},
                  "a"},
        FieldCase{"PrefixIsNoMatch",
                  "<input id=cnpj2 name=a>",
                  "text/html",
                  "cnpj",
                  {Outcome::Failed, true, {}},
                  nullptr},
        FieldCase{"FieldWithoutHtmlView",
                  "<svg><g id=cnpj></g></svg>",
                  "text/html",
                  "cnpj",
                  {Outcome::Failed, true, "Interface não suportada"},
                  nullptr},
        FieldCase{"NoBody",
                  "<body><input id=cnpj><script>document.body.remove()</script></body>",
                  "text/html",
                  "cnpj",
                  {Outcome::Failed, false, "BODY não encontrado"},
                  nullptr},
        FieldCase{"ValueSetButKeyHandlerRefused",
                  "<input id=cnpj name=a><script>const c = document.getElementById('cnpj');"
                  "const set = c.setAttribute.bind(c); c.setAttribute = (n, v) => {"
                  "if (n.toLowerCase() === 'onkeyup') throw new Error('refused'); set(n, v); };</script>",
                  "text/html",
                  "cnpj",
                  {Outcome::Failed, true, "refused"},
                  "a"},
        FieldCase{"XmlDocument",
                  "<?xml version='1.0'?><c><cnpj id='cnpj'/></c>",
                  "application/xml",
                  "cnpj",
                  {Outcome::Failed, false, "Documento HTML inválido"},
                  nullptr}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// After the fill, the onkeyup attribute is empty, so a keyup dispatched later runs nothing and
// window.ran stays undefined.
TEST_F(WebModel, FillClearsThePagesOwnKeyHandler) {
  Load(DataUrl("<input id=cnpj name=a onKeyUp='window.ran = true'>"));
  EXPECT_EQ(Fill("cnpj", "1").outcome, Outcome::Filled);
  EXPECT_EQ(Evaluate("document.getElementById('cnpj').getAttribute('onkeyup')"), "");
  Evaluate("document.getElementById('cnpj').dispatchEvent(new KeyboardEvent('keyup'))");
  EXPECT_EQ(Evaluate("window.ran"), "undefined");
}

// The engine's initial empty page has a body, but it is not the query page's document.
TEST_F(WebModel, NoDocumentBeforeTheFirstNavigationCommits) {
  // Before any Navigate, the fill reports NoDocument and the read gives nullopt.
  EXPECT_EQ(Fill("cnpj", "1").outcome, Outcome::NoDocument);
  EXPECT_EQ(ReadContent(), std::nullopt);
}

// A page whose own script keeps the renderer busy long past every wait: the question is answered once the
// page is free, and went to the page once.
TEST_F(WebModel, BusyPageAnswersOnceFreeAndIsAskedOnce) {
  // The page counts calls to getElementsByTagName on elements, which shows how many times the
  // attempt reached the page.
  Load(
      DataUrl("<input id=cnpj name=a><script>window.searches = 0;"
              "const original = HTMLElement.prototype.getElementsByTagName;"
              "HTMLElement.prototype.getElementsByTagName = function (n) { ++window.searches; return "
              "original.call(this, n); "
              "};</script>"));
  // Sent before the question, so the question waits behind it.
  static_cast<QWebEngineView*>(model_->View())
      ->page()
      ->runJavaScript("const until = Date.now() + 2000; while (Date.now() < until) {} window.free = true;");
  std::optional<AttemptResult> result;
  model_->FillField({"g-recaptcha-response", "cnpj", "1", "OnKeyUp"},
                    [&](const AttemptResult& r) { result = r; });
  // Bounded by kWait, which is well beyond the script's two seconds, so the fill must have waited
  // for the page rather than given up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kWait));
  EXPECT_EQ(result->outcome, Outcome::Filled);
  EXPECT_EQ(Evaluate("window.free"), "true");
  // One run of the attempt searches twice: the probe, then the field.
  EXPECT_EQ(Evaluate("window.searches"), "2");
}

// A page, and the inner HTML expected of its content element, or nullopt when no element
// qualifies.
struct ContentCase {
  const char* name;
  QByteArray page;
  std::optional<QString> expected;
};

void PrintTo(const ContentCase& c, std::ostream* out) { *out << c.name; }

class Content : public WebModel, public testing::WithParamInterface<ContentCase> {};

// ReadContent("conteudo") must return the inner HTML of the first element whose whole class
// attribute is that name, in any letter case.
TEST_P(Content, ReadsTheFirstElementOfTheWholeClass) {
  Load(DataUrl(GetParam().page));
  EXPECT_EQ(ReadContent(), GetParam().expected);
}

// A class list that holds conteudo among other names, or with a leading space, does not count. An
// element without an HTML interface is not passed over for a later match: the answer is then
// nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, Content,
    testing::Values(
        ContentCase{"ClassInOtherLetterCase", "<p class=menu>x</p><div class=CONTEUDO>A\n<b>B</b></div>",
                    "A\n<b>B</b>"},
        ContentCase{"FirstOfSeveral", "<div class=conteudo>1</div><div class=conteudo>2</div>", "1"},
        ContentCase{"ClassAmongOthersIsNotTheClass",
                    "<div class='conteudo destaque'>1</div><div class=' conteudo'>2</div>", std::nullopt},
        ContentCase{"WithoutHtmlView", "<svg><g class=conteudo></g></svg><div class=conteudo>2</div>",
                    std::nullopt},
        ContentCase{"None", "<div>1</div>", std::nullopt}),
    [](const testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestcnpj
