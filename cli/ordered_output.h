#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "progress_display.h"

namespace kalvoro::cli {

// Collects what parallel jobs print and prints it in the order of the jobs, as one job
// after another would have: the earliest unfinished job's output appears as it comes,
// a later job's output once every job before it has ended.
class OrderedOutput {
 public:
  explicit OrderedOutput(std::size_t job_count) : jobs_(job_count) {}

  // Called by the job `job`, from any thread.
  void Progress(std::size_t job, int percent);
  void Line(std::size_t job, std::FILE* stream, std::string text);
  void Finish(std::size_t job);

  // Prints every job's output in job order on the calling thread; returns when all jobs
  // have finished. Job j is file first_file + j of the display's batch.
  void PrintAll(ProgressDisplay& display, std::size_t first_file);

 private:
  struct Event {
    std::FILE* stream;  // nullptr for a progress percentage
    std::string text;   // the line
    int percent;
  };
  struct Job {
    std::vector<Event> events;
    bool finished = false;
  };

  void Add(std::size_t job, Event event);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Job> jobs_;
};

}  // namespace kalvoro::cli
