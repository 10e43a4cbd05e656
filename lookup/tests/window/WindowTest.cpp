#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <ostream>

#include "KestTest.h"
#include "ScriptedDocumentModel.h"
#include "unPrincipal.h"

namespace kestcnpj {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kWait = 5000;  // ms; every wait for the window is bounded by this
const QString kLoadFailed = QStringLiteral("Não foi possível carregar a página de consulta. Tente novamente");

class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kestcnpj_window_tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

// A window over a scripted browser with short intervals, in a fresh temporary folder.
class WindowTest : public testing::Test {
 protected:
  static constexpr auto kFloor = 30ms;

  void TearDown() override { window_.reset(); }

  void WriteRequest(const std::string& bytes) { WriteFile(folder_ / "ConsultaCnpjReq.temp", bytes); }

  // Creates and shows the window; `model_` is the window's browser once the window has created it.
  void Open() {
    window_ = std::make_unique<TfrmPrincipal>(
        [this] {
          auto model = std::make_unique<ScriptedDocumentModel>();
          model_ = model.get();
          model_->attempts = attempts_;
          model_->delay = delay_;
          Configure(*model_);
          return model;
        },
        Intervals{kFloor, 5ms, 5ms});
    window_->show();
  }
  // Opens the window and waits for its browser, whose scripted attempts are in place from its start: the
  // floor may pass before this returns on a loaded machine.
  void OpenWithBrowser(std::vector<AttemptResult> attempts = {{}}, std::chrono::milliseconds delay = 1ms) {
    attempts_ = std::move(attempts);
    delay_ = delay;
    Open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return model_ != nullptr; }, kWait));
  }

  virtual void Configure(ScriptedDocumentModel&) {}

  template <typename T = QWidget>
  T* Control(const char* name) {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }

  QString Status() { return Control<QLabel>("panelStatus")->text(); }
  bool PageVisible() {
    return Control("panelWebBrowser")->isVisible() && !Control("panelStatus")->isVisible();
  }
  size_t AttemptCount() { return model_ ? model_->fills.size() : 0; }

  // Waits for ten attempts, then long enough for an eleventh that must not come.
  void AwaitTenAttempts() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return AttemptCount() >= 10; }, kWait));
    QTest::qWait(60);
    EXPECT_EQ(AttemptCount(), 10u);
  }

  // Made before the window and put back after it.
  const TempDir temp_;
  const fs::path folder_ = temp_.path();
  const ScopedEnv tmpdir_{"TMPDIR", folder_.string()};
  const ScopedEnv queryUrl_{"KESTCNPJ_QUERY_URL", "http://127.0.0.1:9/consulta"};
  std::vector<AttemptResult> attempts_{{}};
  std::chrono::milliseconds delay_{1};
  std::unique_ptr<TfrmPrincipal> window_;
  ScriptedDocumentModel* model_ = nullptr;
};

using Outcome = AttemptResult::Outcome;
const AttemptResult kNoDocument{Outcome::NoDocument, false, {}};
const AttemptResult kFilled{Outcome::Filled, true, {}};
const AttemptResult kNoBody{Outcome::Failed, false, "BODY não encontrado"};
const AttemptResult kNoField{Outcome::Failed, true, {}};
const AttemptResult kKeyHandlerFailed{Outcome::Failed, true, "O documento foi substituído"};

TEST_F(WindowTest, FillsTheRequestedCnpjAfterTheFloorAndShowsThePage) {
  WriteRequest("REQCONSULTACNPJ|12\"\\3</script>[#]x|Consulta de cliente|");
  const auto shown = std::chrono::steady_clock::now();
  OpenWithBrowser({kFilled});
  EXPECT_EQ(model_->navigations,
            std::vector<QUrl>{QUrl("http://127.0.0.1:9/consulta?cnpj=12%22%5C3%3C%2Fscript%3E%7Cx")})
      << "the browser navigates as soon as it exists";
  ASSERT_TRUE(QTest::qWaitFor([this] { return AttemptCount() == 1; }, kWait));
  EXPECT_GE(model_->askedAt[0] - shown, kFloor);
  const IDocumentModel::FieldFill& p = model_->fills.front();
  EXPECT_EQ(p.probe, "g-recaptcha-response");
  EXPECT_EQ(p.field, "cnpj");
  EXPECT_EQ(p.value, "12\"\\3</script>|x");
  EXPECT_EQ(p.keyHandlerAttribute, "OnKeyUp");
  EXPECT_EQ(Control<QLabel>("lblCaption")->text(), "Consulta de cliente");
  EXPECT_FALSE(fs::exists(folder_ / "ConsultaCnpjReq.temp"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return PageVisible(); }, kWait));
  QTest::qWait(60);
  EXPECT_EQ(AttemptCount(), 1u) << "an attempt after the success";
}

TEST_F(WindowTest, WithoutRequestFillsEmptyTextUnderTheDefaultCaption) {
  OpenWithBrowser({kFilled});
  ASSERT_TRUE(QTest::qWaitFor([this] { return AttemptCount() == 1; }, kWait));
  EXPECT_EQ(model_->fills.front().value, "");
  EXPECT_EQ(Control<QLabel>("lblCaption")->text(), "Caption");
}

TEST_F(WindowTest, FitsTheScreensWorkAreaWithTheBrowserBehindTheStatus) {
  OpenWithBrowser();
  EXPECT_EQ(window_->geometry(), window_->screen()->availableGeometry());
  EXPECT_TRUE(window_->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(window_->windowTitle(), "KestCnpj");
  EXPECT_EQ(Control("imgFechar")->geometry(), QRect(window_->width() - 58, 3, 42, 42));
  EXPECT_EQ(Control("imgMinimizar")->geometry(), QRect(window_->width() - 114, 3, 42, 42));
  const QRect belowTopBar(0, 49, window_->width(), window_->height() - 49);
  EXPECT_EQ(Control("panelStatus")->geometry(), belowTopBar);
  EXPECT_EQ(Control("panelWebBrowser")->geometry(), belowTopBar);
  EXPECT_EQ(model_->View()->size(), belowTopBar.size()) << "the page is laid out at its real size";
  EXPECT_TRUE(Control("panelStatus")->isVisible());
  EXPECT_EQ(window_->childAt(belowTopBar.center()), Control("panelStatus"));
  EXPECT_EQ(Status(), "Carregando...");
}

struct AttemptsCase {
  const char* name;
  std::vector<AttemptResult> results;
  size_t attempts;
  QString status;
  bool pageVisible;
};

void PrintTo(const AttemptsCase& c, std::ostream* out) { *out << c.name; }

class Attempts : public WindowTest, public testing::WithParamInterface<AttemptsCase> {
  void Configure(ScriptedDocumentModel& model) override { model.attempts = GetParam().results; }
};

TEST_P(Attempts, EndAtTheFirstSuccessOrTheTenth) {
  const AttemptsCase& c = GetParam();
  Open();
  if (c.attempts == 10) {
    AwaitTenAttempts();
  } else {
    ASSERT_TRUE(QTest::qWaitFor([&] { return AttemptCount() == c.attempts; }, kWait));
    QTest::qWait(60);
    EXPECT_EQ(AttemptCount(), c.attempts);
  }
  EXPECT_EQ(Status(), c.status);
  EXPECT_EQ(PageVisible(), c.pageVisible);
  EXPECT_EQ(model_->mostInFlight, 1) << "attempts overlapped";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Attempts,
    testing::Values(
        AttemptsCase{"DocumentFaultGivesUpOnTheStatusPanel", {kNoBody}, 10, kLoadFailed, false},
        AttemptsCase{"NoCnpjFieldGivesUpBehindThePage", {kNoField}, 10, kLoadFailed, true},
        AttemptsCase{"ValueSetButKeyHandlerNotClearedFails", {kKeyHandlerFailed}, 10, kLoadFailed, true},
        AttemptsCase{"PageReadyAtTheThirdAttempt", {kNoDocument, kNoBody, kFilled}, 3, "Carregando...", true},
        AttemptsCase{
            "PageReadyAtTheTenthAttempt",
            {kNoBody, kNoBody, kNoBody, kNoBody, kNoBody, kNoBody, kNoBody, kNoBody, kNoBody, kFilled},
            10,
            "Carregando...",
            true}),
    [](const testing::TestParamInfo<AttemptsCase>& info) { return std::string(info.param.name); });

// Attempts that find no document use up none of the ten: a query page that arrives after more ticks than
// the ten would have lasted is still tried ten times, and filled when it can be.
struct NoDocumentCase {
  const char* name;
  AttemptResult page;  // what the attempts find once the page has arrived
  QString status;
  bool pageVisible;
};

void PrintTo(const NoDocumentCase& c, std::ostream* out) { *out << c.name; }

class LatePage : public WindowTest, public testing::WithParamInterface<NoDocumentCase> {};

TEST_P(LatePage, IsTriedTenTimesOnceItArrives) {
  constexpr size_t kNoDocumentFirst = 25;
  std::vector<AttemptResult> attempts(kNoDocumentFirst, kNoDocument);
  attempts.push_back(GetParam().page);
  OpenWithBrowser(attempts);
  ASSERT_TRUE(QTest::qWaitFor([this] { return AttemptCount() > kNoDocumentFirst; }, kWait));
  EXPECT_EQ(Status(), "Carregando...") << "given up before the page arrived";
  const size_t end = GetParam().page.outcome == Outcome::Filled ? 1 : 10;
  ASSERT_TRUE(QTest::qWaitFor([&] { return AttemptCount() == kNoDocumentFirst + end; }, kWait));
  QTest::qWait(60);
  EXPECT_EQ(AttemptCount(), kNoDocumentFirst + end);
  EXPECT_EQ(Status(), GetParam().status);
  EXPECT_EQ(PageVisible(), GetParam().pageVisible);
}

INSTANTIATE_TEST_SUITE_P(Cases, LatePage,
                         testing::Values(NoDocumentCase{"Filled", kFilled, "Carregando...", true},
                                         NoDocumentCase{"WithoutCnpjField", kNoField, kLoadFailed, true}),
                         [](const testing::TestParamInfo<NoDocumentCase>& info) {
                           return std::string(info.param.name);
                         });

// The browser's own error page (the query page's server refused the connection): the page stays behind
// the status panel, which shows the failure text after the tenth attempt, whatever the attempts found.
TEST_F(WindowTest, BrowsersErrorPageGivesUpOnTheVisibleStatusPanel) {
  // The first attempts, which find no document, leave the failed load time to arrive.
  std::vector<AttemptResult> attempts(20, kNoDocument);
  attempts.push_back(kNoField);
  OpenWithBrowser(attempts);
  model_->StartLoad();
  model_->FinishLoad({false, true});
  ASSERT_TRUE(QTest::qWaitFor([this] { return Status() == kLoadFailed; }, kWait));
  EXPECT_TRUE(Control("panelStatus")->isVisible());
  EXPECT_FALSE(PageVisible());
}

// A page that completes loading before the floor is left to the floor's attempt; one that completes after
// it is tried at once, without waiting for the next tick.
TEST_F(WindowTest, PageCompletingAfterTheFloorIsTriedAtOnce) {
  constexpr auto kLongFloor = 300ms;
  window_ = std::make_unique<TfrmPrincipal>(
      [this] {
        auto model = std::make_unique<ScriptedDocumentModel>();
        model_ = model.get();
        model_->attempts = {kNoDocument, kFilled};
        return model;
      },
      Intervals{kLongFloor, 10s});
  const auto shown = std::chrono::steady_clock::now();
  window_->show();
  ASSERT_TRUE(QTest::qWaitFor([this] { return model_ != nullptr; }, kWait));
  model_->FinishLoad();
  ASSERT_TRUE(QTest::qWaitFor([this] { return AttemptCount() == 1; }, kWait));
  EXPECT_GE(model_->askedAt[0] - shown, kLongFloor) << "an attempt before the floor";
  QTest::qWait(20);
  model_->FinishLoad();
  ASSERT_TRUE(QTest::qWaitFor([this] { return AttemptCount() == 2; }, 5000))
      << "the completed page waited for the next tick";
  ASSERT_TRUE(QTest::qWaitFor([this] { return PageVisible(); }, kWait));
}

TEST_F(WindowTest, EndedRendererReloadsThePageAndCountsAsAFailedAttempt) {
  OpenWithBrowser({kFilled});
  ASSERT_TRUE(QTest::qWaitFor([this] { return AttemptCount() == 1; }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([this] { return PageVisible(); }, kWait));
  model_->EndRenderProcess();
  EXPECT_EQ(model_->navigations.size(), 2u);
  EXPECT_EQ(model_->navigations.back(), model_->navigations.front());
  ASSERT_TRUE(QTest::qWaitFor([this] { return AttemptCount() == 2; }, kWait))
      << "the reloaded page is filled again";
  // Eight more endings bring the count to ten: then the window gives up.
  for (int i = 0; i < 8; ++i) model_->EndRenderProcess();
  EXPECT_EQ(Status(), kLoadFailed);
  QTest::qWait(60);
  EXPECT_EQ(AttemptCount(), 2u);
}

class AnswerTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteFile(folder_ / "ConsultaCnpjResp.temp", "earlier response\r\n");
  }
  // The browser holds the filled query page; the answer page with this content element completes loading.
  void FinishAnswerLoad(std::optional<QString> content) {
    OpenWithBrowser({kFilled});
    ASSERT_TRUE(QTest::qWaitFor([this] { return AttemptCount() == 1; }, kWait));
    model_->content = std::move(content);
    model_->FinishLoad();
  }
  bool Closed() {
    return QTest::qWaitFor([this] { return !window_->isVisible(); }, kWait);
  }
  std::string WrittenResponse() { return ReadFile(folder_ / "ConsultaCnpjResp.temp"); }
  static QString Fixture() { return QString::fromUtf8(ReadFile(KESTCNPJ_ANSWER_CONTENT)); }
};

TEST_F(AnswerTest, ReadAnswerIsWrittenAndTheWindowCloses) {
  FinishAnswerLoad(Fixture());
  ASSERT_TRUE(Closed());
  EXPECT_TRUE(window_->Resposta().Sucesso);
  EXPECT_EQ(window_->Resposta().Erro, "");
  EXPECT_EQ(WrittenResponse().rfind("RESPCONSULTACNPJ|11.222.333/0001-81|", 0), 0u) << WrittenResponse();
  EXPECT_TRUE(Control("panelStatus")->isVisibleTo(window_.get()));
  EXPECT_FALSE(Control("panelWebBrowser")->isVisibleTo(window_.get()));
}

TEST_F(AnswerTest, LabelOnTheLastLineClosesWithoutResponse) {
  FinishAnswerLoad("<b>NÚMERO DE INSCRIÇÃO</b>\n11.222.333/0001-81\n<b>UF</b>");
  ASSERT_TRUE(Closed());
  EXPECT_FALSE(window_->Resposta().Sucesso);
  EXPECT_THAT(window_->Resposta().Erro, testing::StartsWith("Erro ao recuperar dados: "));
  EXPECT_EQ(window_->Resposta().CNPJ, "");
  EXPECT_EQ(WrittenResponse(), "earlier response\r\n");
}

// A load that never ends (an image of the answer page that never arrives): the answer is read all the
// same, while the load is under way, once.
TEST_F(AnswerTest, AnswerOfALoadThatNeverEndsIsRead) {
  OpenWithBrowser({kFilled});
  ASSERT_TRUE(QTest::qWaitFor([this] { return PageVisible(); }, kWait));
  model_->StartLoad();
  QTest::qWait(30);
  EXPECT_TRUE(window_->isVisible());
  model_->content = Fixture();
  ASSERT_TRUE(Closed());
  EXPECT_TRUE(window_->Resposta().Sucesso);
  EXPECT_EQ(WrittenResponse().rfind("RESPCONSULTACNPJ|11.222.333/0001-81|", 0), 0u) << WrittenResponse();
  EXPECT_EQ(model_->mostInFlight, 1) << "two looks for the answer at once";
}

// The answer found by the watch over the load, then by the load's end, then by another document's: it is
// written once, and nothing is written after the window has closed.
TEST_F(AnswerTest, AnswerFoundManyTimesIsWrittenOnce) {
  OpenWithBrowser({kFilled});
  ASSERT_TRUE(QTest::qWaitFor([this] { return PageVisible(); }, kWait));
  model_->content = Fixture();
  model_->StartLoad();
  model_->FinishLoad();
  model_->FinishLoad();
  ASSERT_TRUE(Closed());
  WriteFile(folder_ / "ConsultaCnpjResp.temp", "read by the caller\r\n");
  model_->FinishLoad();
  QTest::qWait(60);
  EXPECT_EQ(WrittenResponse(), "read by the caller\r\n");
}

// Once the load has ended, nothing is looked at until the next document.
TEST_F(AnswerTest, NoLookForTheAnswerBetweenLoads) {
  OpenWithBrowser({kFilled});
  ASSERT_TRUE(QTest::qWaitFor([this] { return PageVisible(); }, kWait));
  model_->StartLoad();
  model_->FinishLoad();
  ASSERT_TRUE(QTest::qWaitFor([this] { return model_->contentReads >= 1; }, kWait));
  QTest::qWait(60);
  const int reads = model_->contentReads;
  QTest::qWait(60);
  EXPECT_EQ(model_->contentReads, reads);
}

struct NoAnswerCase {
  const char* name;
  std::optional<QString> content;
};

void PrintTo(const NoAnswerCase& c, std::ostream* os) { *os << c.name; }

class NoAnswer : public AnswerTest, public testing::WithParamInterface<NoAnswerCase> {};

// Nothing is written, the page stays, and the next document is still looked at.
TEST_P(NoAnswer, ChangesNothing) {
  FinishAnswerLoad(GetParam().content);
  ASSERT_TRUE(QTest::qWaitFor([this] { return model_->contentReads == 1; }, kWait));
  QTest::qWait(60);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(PageVisible());
  EXPECT_EQ(WrittenResponse(), "earlier response\r\n");
  model_->content = Fixture();
  model_->FinishLoad();
  ASSERT_TRUE(Closed());
  EXPECT_TRUE(window_->Resposta().Sucesso);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoAnswer,
    testing::Values(NoAnswerCase{"NoContentElement", std::nullopt},
                    NoAnswerCase{"ErrorPage", "<div><b>CNPJ não encontrado</b></div>"},
                    NoAnswerCase{"NoCnpjUnderItsLabel",
                                 "<b>NÚMERO DE INSCRIÇÃO</b>\n<b>DATA DE ABERTURA</b>\n"
                                 "01/03/2010"},
                    NoAnswerCase{"HelpTextUnderTheLabel",
                                 "<b>NÚMERO DE INSCRIÇÃO</b>\n<i>Digite os 14 caracteres do CNPJ</i>\n"
                                 "<b>NOME EMPRESARIAL</b>\n<i>Aparece após a consulta</i>"},
                    NoAnswerCase{"LabelOnTheLastLine", "<p>Consulta</p>\n<b>NÚMERO DE INSCRIÇÃO</b>"}),
    [](const testing::TestParamInfo<NoAnswerCase>& info) { return std::string(info.param.name); });

// A content element without a CNPJ before the floor: attempts go on and fill the field.
TEST_F(AnswerTest, ContentWithoutCnpjOnTheQueryPageStillGetsFilled) {
  OpenWithBrowser({kFilled});
  model_->content = "<p>Consulte aqui</p>";
  model_->FinishLoad();
  ASSERT_TRUE(QTest::qWaitFor([this] { return AttemptCount() == 1; }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([this] { return PageVisible(); }, kWait));
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(WrittenResponse(), "earlier response\r\n");
}

TEST_F(AnswerTest, AnswerArrivingDuringAnAttemptWaitsForItsEnd) {
  OpenWithBrowser({kNoField}, 20ms);
  model_->content = Fixture();
  ASSERT_TRUE(QTest::qWaitFor([this] { return AttemptCount() == 1; }, kWait));
  model_->FinishLoad();
  ASSERT_TRUE(Closed());
  EXPECT_EQ(model_->mostInFlight, 1) << "the answer was handled inside an attempt";
  EXPECT_TRUE(window_->Resposta().Sucesso);
}

TEST_F(AnswerTest, ClosePictureEndsWithoutResponse) {
  OpenWithBrowser({kFilled});
  ASSERT_TRUE(QTest::qWaitFor([this] { return AttemptCount() == 1; }, kWait));
  QTest::mouseClick(Control("imgFechar"), Qt::LeftButton);
  EXPECT_FALSE(window_->isVisible());
  model_->content = Fixture();
  model_->FinishLoad();
  QTest::qWait(60);
  EXPECT_EQ(model_->contentReads, 0);
  EXPECT_EQ(WrittenResponse(), "earlier response\r\n");
}

TEST_F(WindowTest, MinimisePictureMinimises) {
  Open();
  QTest::mouseClick(Control("imgMinimizar"), Qt::LeftButton);
  EXPECT_TRUE(window_->isMinimized());
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(WindowTest, UnreadableRequestIsReportedOnceShownAndNothingIsOpened) {
  ASSERT_EQ(mkfifo((folder_ / "ConsultaCnpjReq.temp").c_str(), 0600), 0);
  // The box runs its own event loop, so it is answered from a timer.
  QString message;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&message] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      message = box->text();
      box->accept();
    }
  });
  watcher.start(5);
  Open();
  ASSERT_TRUE(QTest::qWaitFor([&message] { return !message.isEmpty(); }, kWait));
  EXPECT_TRUE(message.contains("Invalid argument")) << message.toStdString();
  QTest::qWait(60);
  EXPECT_EQ(model_, nullptr) << "the browser was started";
  EXPECT_EQ(Status(), "Carregando...");
  EXPECT_TRUE(fs::exists(folder_ / "ConsultaCnpjReq.temp"));
}

}  // namespace
}  // namespace kestcnpj
