#pragma once
// The document's single undo record. Image actions store an ImageSnapshot; data and axes
// actions of a window store a view record (added with the windows' data).

#include "app/document/colorref.h"
#include "imagelayer/bitmap.h"

#include <string>

enum class SnapshotKind { Image = 0, View = 1 };

struct StateSnapshot {
    StateSnapshot(SnapshotKind kind, const void* owner, std::wstring name)
        : kind(kind), owner(owner), name(std::move(name)) {}
    virtual ~StateSnapshot() = default;

    SnapshotKind kind;
    const void* owner;  // the window that took the record; null for image records
    std::wstring name;  // the action, shown as "Undo <name>"
};

// The document image with its size, background colour and crop offsets at one moment.
struct ImageSnapshot : StateSnapshot {
    ImageSnapshot(std::wstring name, int shiftPoints) : StateSnapshot(SnapshotKind::Image, nullptr, std::move(name)), shiftPoints(shiftPoints) {}

    int shiftPoints;  // 1 when undoing must move the windows' points by the change of offsets
    ImageBitmap image;
    int width = 0;
    int height = 0;
    Colorref bgColor = kWhite;
    int cropW = 0;
    int cropH = 0;
};
