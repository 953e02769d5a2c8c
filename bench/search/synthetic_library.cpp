/*
 * Fills a repository with a synthetic library of `images` records for the search benchmarks. It
 * holds the connection lock throughout and inserts the tag terms, models and a provider first,
 * then each image's file, properties, review state, generation record, model use and tags, all in
 * one transaction. The derived tag and model counts are computed last. A fixed-seed generator
 * makes every build of the same size identical.
 */
#include "search/synthetic_library.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "database/support/repository_connection.h"

namespace lorvex::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFolders = 50;
constexpr int kModels = 20;
constexpr int kTags = 5000;

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

std::string tagName(int tag) {
  return tag == 0 ? "1girl" : "tag" + std::to_string(tag);
}

}  // namespace

void buildSyntheticLibrary(SQLiteImageRepositoryV3& repository, std::int64_t images) {
  auto& connection = lorvex::testing::connectionOf(repository);
  auto guard = connection.lock();
  // A fixed seed, so every draw below happens in a set order. Adding, removing or reordering a
  // draw changes every later value in the library.
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> unit(0, 1);
  // Zipf-like tail: tag k (1..kTags-1) with weight 1/k.
  std::vector<double> cumulative(kTags, 0);
  // cumulative[k] is the harmonic sum 1 + 1/2 + … + 1/k, and cumulative[0] stays 0, so tag 0 can
  // never come from tailTag.
  for (int k = 1; k < kTags; ++k) cumulative[k] = cumulative[k - 1] + 1.0 / k;
  const auto tailTag = [&] {
    const double x = unit(random) * cumulative.back();
    // Searching from index 1 gives a tag in 1..kTags-1, chosen with weight 1/k. For example x =
    // 1.2 lands on cumulative[2] = 1.5, so tag 2 is drawn.
    return static_cast<int>(std::lower_bound(cumulative.begin() + 1, cumulative.end(), x) -
                            cumulative.begin());
  };
  const auto begin = Clock::now();
  connection.performTransaction([&] {
    for (int t = 0; t < kTags; ++t) {
      // Term ids are the tag number plus one, so "1girl" is id 1; media_tag_index uses the same
      // offset.
      connection.execute(
          "INSERT INTO tag_terms (id, normalized_key, display_name, search_text) VALUES (?, ?, ?, ?)",
          {t + 1, tagName(t), tagName(t), tagName(t) + " " + tagName(t)});
    }
    for (int m = 0; m < kModels; ++m) {
      const std::string source = "Model " + std::to_string(m);
      connection.execute(
          "INSERT INTO models (id, raw_source, display_name, normalized_key) VALUES (?, ?, ?, lower(?))",
          {m + 1, source, source, source});
    }
    connection.execute(
        "INSERT INTO metadata_providers (id, code, display_name) VALUES (1, 'novelai', 'NovelAI')");
    for (std::int64_t id = 1; id <= images; ++id) {
      // Folder numbers run 0..49, and the id in the name keeps every path unique.
      const int folder = static_cast<int>(random() % kFolders);
      const std::string name =
          "img_" + std::to_string(random() % 1000000) + "_" + std::to_string(id) + ".png";
      const std::string path = "/library/folder" + std::to_string(folder) + "/" + name;
      const double mtime = 1.6e9 + static_cast<double>(random() % 100'000'000);
      const bool missing = unit(random) < 0.02;
      connection.execute(
          "INSERT INTO media_files (id, absolute_path, file_size, modification_time, projection_revision, "
          "basename_normalized, life, first_seen_at, last_seen_at, indexed_at) VALUES (?, ?, 1000, ?, 1, "
          "?, ?, 0, 0, 0)",
          {id, path, mtime, name, missing ? "missing" : "live"});
      const double a = unit(random);
      // The aspect classes are 1 (832×1216) with about 60%, 2 (1216×832) with 25%, 3 with 10% and
      // 0 with 5%. Classes 3 and 0 are both 832×832.
      const int aspect = a < 0.6 ? 1 : a < 0.85 ? 2 : a < 0.95 ? 3 : 0;
      connection.execute(
          "INSERT INTO image_properties (media_file_id, width, height, aspect_class) VALUES (?, ?, ?, ?)",
          {id, aspect == 2 ? 1216 : 832, aspect == 1 ? 1216 : 832, aspect});
      const bool favorite = unit(random) < 0.03;
      const bool deleteCandidate = unit(random) < 0.01;
      // The 20% draw is taken only when neither mark is set, so the draw sequence depends on both
      // marks.
      if (favorite || deleteCandidate || unit(random) < 0.2) {
        connection.execute(
            "INSERT INTO review_states (media_file_id, favorite, delete_candidate, updated_at) VALUES (?, ?, "
            "?, 0)",
            {id, favorite ? 1 : 0, deleteCandidate ? 1 : 0});
      }
      const std::int64_t seed = static_cast<std::int64_t>(random() % 4'000'000'000ULL);
      // An exponential draw with mean 3, capped at model 19. For example u = 0.5 gives 2.08, so
      // model 2. The 1e-12 keeps the log finite when u is 0.
      const int model = std::min(kModels - 1, static_cast<int>(-std::log(unit(random) + 1e-12) * 3));
      connection.execute(
          "INSERT INTO generation_records (id, media_file_id, provider_id, is_primary, prompt, source, seed, "
          "created_at, updated_at) VALUES (?, ?, 1, 1, 'prompt', ?, ?, 0, 0)",
          {id, id, "Model " + std::to_string(model), seed});
      connection.execute(
          "INSERT INTO generation_parameters (generation_record_id, key, integer_value) VALUES (?, 'seed', "
          "?)",
          {id, seed});
      connection.execute("INSERT INTO model_usages (generation_record_id, model_id) VALUES (?, ?)",
                         {id, model + 1});
      std::vector<int> tags;
      if (unit(random) < 0.8) tags.push_back(0);
      // Three to eight tail draws are made. Repeats are removed after sorting, so no (image, tag)
      // pair is inserted twice.
      const int extra = 3 + static_cast<int>(random() % 6);
      for (int i = 0; i < extra; ++i) tags.push_back(tailTag());
      std::sort(tags.begin(), tags.end());
      tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
      for (int tag : tags) {
        connection.execute(
            "INSERT INTO media_tag_index (media_file_id, tag_term_id, source_mask) VALUES (?, ?, 1)",
            {id, tag + 1});
      }
      if (id % 100000 == 0) std::fprintf(stderr, "  %lld images\n", static_cast<long long>(id));
    }
    // Counts come only from the rows inserted above. A tag that was never drawn gets no stats row.
    connection.execute(
        "INSERT INTO tag_term_stats (tag_term_id, image_count, prompt_image_count, updated_at) "
        "SELECT tag_term_id, count(*), count(*), 0 FROM media_tag_index GROUP BY tag_term_id");
    connection.execute(
        "UPDATE models SET image_count = (SELECT count(*) FROM model_usages WHERE model_usages.model_id = "
        "models.id)");
  });
  connection.executeScript("PRAGMA optimize;");
  std::fprintf(stderr, "built %lld images in %.1f s\n", static_cast<long long>(images),
               milliseconds(Clock::now() - begin) / 1000);
}

}  // namespace lorvex::bench
