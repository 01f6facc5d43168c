/*
 * Queues events per job from the worker threads while one thread prints them in job order. Workers
 * append under the mutex and then signal; the printer swaps out the current job's queue. Each job
 * must call Finish, after its last event, or PrintAll waits forever.
 */
#include "ordered_output.h"

#include <utility>

namespace kalvoro::cli {

void OrderedOutput::Progress(std::size_t job, int percent) {
  Add(job, Event{nullptr, "", percent});
}

void OrderedOutput::Line(std::size_t job, std::FILE* stream, std::string text) {
  Add(job, Event{stream, std::move(text), 0});
}

void OrderedOutput::Add(std::size_t job, Event event) {
  {
    const std::lock_guard lock(mutex_);
    jobs_[job].events.push_back(std::move(event));
  }
  changed_.notify_one();
}

void OrderedOutput::Finish(std::size_t job) {
  {
    const std::lock_guard lock(mutex_);
    jobs_[job].finished = true;
  }
  changed_.notify_one();
}

void OrderedOutput::PrintAll(ProgressDisplay& display, std::size_t first_file) {
  for (std::size_t index = 0; index < jobs_.size(); ++index) {
    Job& job = jobs_[index];
    bool finished = false;
    while (!finished) {
      std::vector<Event> events;
      {
        std::unique_lock lock(mutex_);
        // Signals from later jobs also wake this wait; the predicate sends it back to sleep, and
        // their events stay queued until their turn.
        changed_.wait(lock, [&] { return job.finished || !job.events.empty(); });
        events.swap(job.events);
        // Read under the same lock as the swap, so a finished job's last events are in this batch.
        finished = job.finished;
      }
      // Printing happens outside the lock, so a job never waits for the terminal.
      for (const Event& event : events) {
        if (event.stream == nullptr) {
          display.Show(first_file + index, event.percent);
        } else {
          display.Finish();
          std::fputs(event.text.c_str(), event.stream);
        }
      }
    }
    display.FileDone(first_file + index);
  }
}

}  // namespace kalvoro::cli
