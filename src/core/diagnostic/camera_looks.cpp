#include "core/diagnostic/camera_looks.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace parivex {
namespace {

// What the workers hand back, kept alive by each of them and by the report.
struct Looks {
  std::mutex mu;
  std::condition_variable done;
  std::vector<std::optional<CameraFacts>> facts;  // guarded by mu
  std::size_t left = 0;                           // guarded by mu
};

CameraFacts failed(int index, const std::string& name, std::string why) {
  CameraFacts facts;
  facts.Index = index;
  facts.Name = name;
  facts.Failure = std::move(why);
  return facts;
}

}  // namespace

std::vector<CameraFacts> LookAtCamerasWithin(const std::vector<std::string>& names, const CameraLook& look,
                                             std::int64_t limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  auto looks = std::make_shared<Looks>();
  looks->facts.resize(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int index = static_cast<int>(i);
    try {
      {
        std::lock_guard lock(looks->mu);
        ++looks->left;
      }
      std::thread([looks, look = CameraLook(look), index, name = names[i]]() mutable noexcept {
        CameraFacts facts;
        try {
          facts = look(index);
        } catch (const std::exception& e) {
          facts = failed(index, name, e.what());
        } catch (...) {
          facts = failed(index, name, "exception");
        }
        look = nullptr;  // what the look holds goes on this thread, before it says it is done
        std::lock_guard lock(looks->mu);
        looks->facts[static_cast<std::size_t>(index)] = std::move(facts);
        --looks->left;
        looks->done.notify_all();
      }).detach();
    } catch (const std::exception& e) {
      std::lock_guard lock(looks->mu);
      --looks->left;
      looks->facts[i] = failed(index, names[i], e.what());
    }
  }
  std::unique_lock lock(looks->mu);
  looks->done.wait_until(lock, deadline, [&] { return looks->left == 0; });
  std::vector<CameraFacts> out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (looks->facts[i]) {
      out.push_back(*looks->facts[i]);
      continue;
    }
    CameraFacts silent = failed(static_cast<int>(i), names[i],
                                "ne répond pas en " + std::to_string((limitMs + 500) / 1000) + " s");
    silent.NoAnswer = true;
    out.push_back(std::move(silent));
  }
  return out;
}

}  // namespace parivex
