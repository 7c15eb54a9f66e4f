#pragma once

#include "core/utils/background_priority.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace wendrake {

// Frees a large value on the background pool: a document of a few megabytes or a group of tens of thousands of
// messages is a million small blocks, and freeing them takes longer than a frame.
template <typename T> void freeOffLoop(T value)
{
    (void)QtConcurrent::run(&backgroundPool(), [dropped = std::move(value)]() mutable {
        yieldToWindow();
        T gone = std::move(dropped);
    });
}

} // namespace wendrake
