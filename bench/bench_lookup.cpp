#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "AnswerReader.h"
#include "DiretorioIBGE.h"

namespace kestcnpj {
namespace {

std::string ReadFixture() {
  std::ifstream file(KEST_FIXTURES_DIR "/resposta_conteudo.html", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TRespostaConsultaCNPJ RespostaEmSaoPaulo() {
  TRespostaConsultaCNPJ answer;
  answer.Cidade = "SAO PAULO";
  answer.UF = "SP";
  return answer;
}

// The program resolves one municipality per run, so the first call, which folds the directory's names,
// is the one a user waits for. Registered first so that it runs before anything else touches the directory.
void BM_ObterCodigoIBGE_FirstCall(benchmark::State& state) {
  const TRespostaConsultaCNPJ answer = RespostaEmSaoPaulo();
  for (auto _ : state) benchmark::DoNotOptimize(ObterCodigoIBGE(answer));
}
BENCHMARK(BM_ObterCodigoIBGE_FirstCall)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_ObterCodigoIBGE(benchmark::State& state) {
  const TRespostaConsultaCNPJ answer = RespostaEmSaoPaulo();
  for (auto _ : state) benchmark::DoNotOptimize(ObterCodigoIBGE(answer));
}
BENCHMARK(BM_ObterCodigoIBGE)->Unit(benchmark::kMicrosecond);

// As the window calls it: the regional date format is taken from the environment on every call.
void BM_TratarRetorno(benchmark::State& state) {
  const std::string page = ReadFixture();
  for (auto _ : state) {
    TRespostaConsultaCNPJ answer;
    TratarRetorno(page, answer);
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_TratarRetorno)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestcnpj
