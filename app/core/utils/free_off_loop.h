#pragma once

#include "core/utils/background_priority.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace wendrake {

// Runs `job` on the background pool, on a thread that has given way to the window first.
template <typename Job> auto inBackground(Job job)
{
    return QtConcurrent::run(&backgroundPool(), [job = std::move(job)]() mutable {
        yieldToWindow();
        return job();
    });
}

// Frees a large value on the background pool: a document of a few megabytes or a group of tens
// of thousands of messages is a million small blocks, and freeing them takes longer than a frame.
template <typename T> void freeOffLoop(T value)
{
    (void)inBackground([dropped = std::move(value)]() mutable { T gone = std::move(dropped); });
}

} // namespace wendrake
