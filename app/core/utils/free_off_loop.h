#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace wendrake {

// Frees a large value on the pool: a document of a few megabytes or a group of tens of thousands of
// messages is a million small blocks, and freeing them takes longer than a frame.
template <typename T> void freeOffLoop(T value)
{
    (void)QtConcurrent::run([dropped = std::move(value)]() mutable { T gone = std::move(dropped); });
}

} // namespace wendrake
