// Reading the overrides as the library does when a service is made: the INI file's section [Params] of N
// keys, then N command-line arguments. Every name occurs once and then again in another letter case, so
// each lookup meets a table full of near misses. Time per name should not grow with N.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "IniFile.h"
#include "Overrides.h"

namespace {

std::string Name(int i) { return "parametro_" + std::to_string(i); }

std::string IniText(int keys) {
  std::string text = "[Outra]\nx=1\n[Params]\n";
  for (int i = 0; i < keys; ++i) text += Name(i) + "=valor " + std::to_string(i) + "\n";
  for (int i = 0; i < keys; i += 2) text += "PARAMETRO_" + std::to_string(i) + "=repetido\n";
  return text;
}

std::vector<std::string> Arguments(int count) {
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Name(i) + "=" + std::to_string(i));
  for (int i = 0; i < count; i += 2) arguments.push_back("PARAMETRO_" + std::to_string(i));
  return arguments;
}

void IniSection(benchmark::State& state) {
  const std::string text = IniText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TOverrideList list;
    list.AddIniSection(TIniFile::FromText(text), "Params");
    benchmark::DoNotOptimize(list.Has("parametro_1"));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(IniSection)->Arg(1'000)->Arg(10'000)->Arg(80'000)->Unit(benchmark::kMillisecond)->Complexity();

void CommandLine(benchmark::State& state) {
  const std::vector<std::string> arguments = Arguments(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TOverrideList list;
    list.AddIniSection(TIniFile::FromText("[Params]\nparametro_3=S\n"), "Params");
    list.AddArguments(arguments);
    benchmark::DoNotOptimize(list.Get("parametro_3"));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(CommandLine)->Arg(1'300)->Arg(13'000)->Arg(130'000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
