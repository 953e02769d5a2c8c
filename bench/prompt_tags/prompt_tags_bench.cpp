// Tag extraction on realistic 1-2 KB prompts of both dialects (beside a floor that only
// collapses the prompt's whitespace), and on adversarial inputs of growing size, where time per
// byte must stay flat. --smoke: each benchmark once, the adversarial inputs at 4 KB.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "../benchmark_main.h"
#include "model/prompt_tags.h"
#include "model/prompt_whitespace.h"

namespace {

// Appends whole copies of unit until the length reaches size, so the result can overshoot by up to
// unit.size() - 1 bytes, which the reserve allows for; for example, "{::" with size 4096 gives
// 1366 copies, or 4098 bytes.
std::string repeatToSize(const std::string& unit, std::size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  return out;
}

// A function-local static is built on the first call and then shared, so no benchmark iteration
// pays for building the prompt.
const std::string& novelAIPrompt() {
  static const std::string prompt = repeatToSize(
      "{{masterpiece}}, best quality, amazing quality, very aesthetic, 1girl, solo, 1.2::artist:foo::, "
      "0.8::artist:bar::, [[bad hands]], long hair, {blue eyes}, looking at viewer, smile, outdoors, "
      "cherry blossoms, -1::monochrome::, cat|dog, year 2024, {{{detailed background}}}, ",
      1536);
  return prompt;
}

const std::string& stableDiffusionPrompt() {
  static const std::string prompt = repeatToSize(
      "masterpiece, (best quality:1.2), ultra-detailed, 1girl, solo, (long hair:1.1), [blurry], "
      "looking at viewer, (red eyes, smile:1.1), \\(artist\\), <lora:detail_tweaker:0.8>, outdoors, "
      "((cherry blossoms)), (depth of field:0.9), [[simple background]], ",
      1536);
  return prompt;
}

const std::string& japanesePrompt() {
  static const std::string prompt = repeatToSize(
      "\xE5\x82\x91\xE4\xBD\x9C, \xE6\x9C\x80\xE9\xAB\x98\xE5\x93\x81\xE8\xB3\xAA, "
      "(\xE5\xB0\x91\xE5\xA5\xB3:1.2), [\xE9\x95\xB7\xE3\x81\x84\xE9\xAB\xAA], "
      "\xE7\xAC\x91\xE9\xA1\x94\xE3\x80\x80\xE5\xB1\x8B\xE5\xA4\x96, caf\x65\xCC\x81, ",
      1536);
  return prompt;
}

// DoNotOptimize keeps the extracted tags from being discarded as unused. Setting the bytes
// processed makes the report give bytes per second, so prompts of different lengths and dialects
// compare directly.
void run(benchmark::State& state, const std::string& prompt, bool stableDiffusion) {
  for (auto _ : state) benchmark::DoNotOptimize(lorvex::extractPromptTags(prompt, stableDiffusion));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(prompt.size()));
}

// Collapsing the whitespace of the same NovelAI prompt is the baseline that the extraction
// benchmarks are read against.
void BM_FloorCollapseWhitespace(benchmark::State& state) {
  const std::string& prompt = novelAIPrompt();
  for (auto _ : state) benchmark::DoNotOptimize(lorvex::collapsePromptWhitespace(prompt));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(prompt.size()));
}
void BM_ExtractNovelAI(benchmark::State& state) {
  run(state, novelAIPrompt(), false);
}
void BM_ExtractStableDiffusion(benchmark::State& state) {
  run(state, stableDiffusionPrompt(), true);
}
// The same prompt is run in both dialects, so the two results differ only in the dialect flag
// passed to extractPromptTags.
void BM_ExtractJapaneseNovelAI(benchmark::State& state) {
  run(state, japanesePrompt(), false);
}
void BM_ExtractJapaneseStableDiffusion(benchmark::State& state) {
  run(state, japanesePrompt(), true);
}

BENCHMARK(BM_FloorCollapseWhitespace);
BENCHMARK(BM_ExtractNovelAI);
BENCHMARK(BM_ExtractStableDiffusion);
BENCHMARK(BM_ExtractJapaneseNovelAI);
BENCHMARK(BM_ExtractJapaneseStableDiffusion);

// Adversarial inputs: each builder makes a prompt of about n bytes.
struct Adversary {
  // Used with the dialect to form the label, for example "digits/sd".
  const char* name;
  std::function<std::string(std::size_t)> build;
};

const std::vector<Adversary>& adversaries() {
  // Most builders return about n bytes, not exactly n: "nested_groups" with n = 65536 gives three
  // runs of 21845 bytes (65535 in all), while "bare_weights" adds "x " in front and "1::" at the
  // end.
  static const std::vector<Adversary> list = {
      {"digits", [](std::size_t n) { return std::string(n, '7'); }},
      {"colons_then_x", [](std::size_t n) { return std::string(n - 1, ':') + "x"; }},
      {"brace_colons", [](std::size_t n) { return repeatToSize("{::", n); }},
      {"weights", [](std::size_t n) { return repeatToSize("1.2::tag:: ", n); }},
      {"bare_weights", [](std::size_t n) { return "x " + repeatToSize("1:: ", n) + "1::"; }},
      {"bare_weights_then_colon_brackets",
       [](std::size_t n) { return "x " + repeatToSize("1:: ", n / 2) + "1" + repeatToSize("::]", n / 2); }},
      {"colon_brackets", [](std::size_t n) { return repeatToSize("7", n / 2) + repeatToSize("::]", n / 2); }},
      {"nested_groups",
       [](std::size_t n) {
         // Nests the digits n / 3 groups deep, so every closing parenthesis matches an opening
         // one.
         return std::string(n / 3, '(') + std::string(n / 3, '1') + std::string(n / 3, ')');
       }},
      {"stacked_weights", [](std::size_t n) { return std::string(n / 4, '(') + repeatToSize("1)", n / 2); }},
      {"escapes", [](std::size_t n) { return repeatToSize("\\(a:1\\), ", n); }},
  };
  return list;
}

// range(0) picks the adversary, range(1) the dialect (non-zero for Stable Diffusion) and range(2)
// the target size. The prompt is built once, before the timed loop.
void BM_Adversarial(benchmark::State& state) {
  const Adversary& adversary = adversaries()[static_cast<std::size_t>(state.range(0))];
  const bool stableDiffusion = state.range(1) != 0;
  const auto size = static_cast<std::size_t>(state.range(2));
  const std::string prompt = adversary.build(size);
  state.SetLabel(std::string(adversary.name) + (stableDiffusion ? "/sd" : "/novelai"));
  for (auto _ : state) benchmark::DoNotOptimize(lorvex::extractPromptTags(prompt, stableDiffusion));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(prompt.size()));
}

// Registers every adversary in both dialects: a smoke run registers 20 cases at 4096 bytes, and a
// full run registers 60 cases at 64 KiB, 256 KiB and 1 MiB. Bytes per second should stay about the
// same across the three sizes.
void adversarialArguments(benchmark::internal::Benchmark* benchmark) {
  for (int adversary = 0; adversary < static_cast<int>(adversaries().size()); ++adversary) {
    for (int dialect = 0; dialect < 2; ++dialect) {
      if (lorvex::bench::smokeRun()) {
        benchmark->Args({adversary, dialect, 1 << 12});
        continue;
      }
      for (int size : {1 << 16, 1 << 18, 1 << 20}) benchmark->Args({adversary, dialect, size});
    }
  }
}

// Registered through the function given to LORVEX_BENCHMARK_MAIN, so adversarialArguments reads
// smokeRun() when this function is called rather than at static initialisation. Times are reported
// in milliseconds because the largest inputs are 1 MiB.
void registerBenchmarks() {
  benchmark::RegisterBenchmark("BM_Adversarial", BM_Adversarial)
      ->Apply(adversarialArguments)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

LORVEX_BENCHMARK_MAIN(registerBenchmarks)
