// The transcript clean-up of a 2 000-character dictation with the default
// filter list, 20 dictionary pairs and smart formatting, every pattern
// compiled afresh on each run as the pipeline does: the median over 300
// runs. The transcript and the lists go to a file for the Python side of
// bench/murmelle_cleanup_bench.sh, and the cleaned text to another so that
// the script can check both sides agree.
//
//   murmelle_cleanup <input file> <output file>
// prints "clean_transcript <median microseconds>".

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/stats.hpp"
#include "dictation/app_state.hpp"
#include "dictation/speech/formatter.hpp"

namespace {

constexpr int kRuns = 300;
constexpr std::size_t kLength = 2000;

// Speech as a recogniser writes it: fillers, spoken punctuation, words the
// dictionary rewrites.
std::string transcript() {
  const std::vector<std::string> sentences = {
      "um so i think we should deploy the kubernetes cluster tomorrow morning period ",
      "you know the postgres migration is basically done comma but the api gateway needs a look question mark ",
      "uh i'm gonna write the readme for the new github repo and then open a pull request period ",
      "like can you check whether the redis cache is warm exclamation mark ",
      "new paragraph hmm the javascript bundle grew again open paren about ten percent close paren period ",
      "we wanna ship it on friday em dash if the ci pipeline passes dash and the typescript build is green period ",
      "thanks for watching ",
  };
  std::string text;
  for (std::size_t i = 0; text.size() < kLength; ++i) text += sentences[i % sentences.size()];
  text.resize(kLength);
  return text;
}

std::vector<murmelle::DictionaryPair> dictionary() {
  return {{"kubernetes", "Kubernetes"}, {"postgres", "PostgreSQL"}, {"api", "API"},
          {"gonna", "going to"},        {"wanna", "want to"},       {"readme", "README"},
          {"github", "GitHub"},         {"redis", "Redis"},         {"javascript", "JavaScript"},
          {"typescript", "TypeScript"}, {"ci", "CI"},               {"pull request", "PR"},
          {"gateway", "gateway"},       {"cluster", "cluster"},     {"i'm", "I'm"},
          {"friday", "Friday"},         {"gotta", "got to"},        {"kinda", "kind of"},
          {"docker", "Docker"},         {"linux", "Linux"}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: murmelle_cleanup <input file> <output file>\n");
    return 2;
  }
  murmelle::Settings settings;  // the default filter list, smart formatting on
  settings.personalDictionary = dictionary();
  auto state = murmelle::make_app_state(settings, nullptr);
  const std::string raw = transcript();

  std::ofstream input(argv[1], std::ios::binary);
  input << raw << '\n';
  for (const auto& word : settings.hallucinationFilterWords) input << "F\t" << word << '\n';
  for (const auto& [spoken, written] : settings.personalDictionary) input << "D\t" << spoken << '\t' << written << '\n';
  if (!input.flush()) {
    std::fprintf(stderr, "writing %s failed\n", argv[1]);
    return 1;
  }

  std::string cleaned;
  std::vector<double> micros;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    cleaned = murmelle::speech::clean_transcript(*state, raw);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::ofstream(argv[2], std::ios::binary) << cleaned;
  std::printf("clean_transcript %.1f\n", bench::median(micros));
  return 0;
}
