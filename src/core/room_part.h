// An owning pointer to state that a room above core defines and keeps per
// engine (an open device stream, the recorder's file, the panels' pictures):
// the engine holds and destroys it without knowing its type, so core includes
// nothing of the rooms above it. The room that defines the type makes it with
// MakeRoomPart, where the type is complete; the deleter made there travels
// with the pointer. Any thread may destroy one; who makes and reads it is
// said where each is declared.
#pragma once

#include <memory>
#include <utility>

namespace tonalyx {

template <class T>
struct RoomPartDeleter {
    void (*destroy)(T*) = nullptr;
    void operator()(T* part) const { destroy(part); }
};

template <class T>
using RoomPart = std::unique_ptr<T, RoomPartDeleter<T>>;

template <class T, class... Args>
RoomPart<T> MakeRoomPart(Args&&... args) {
    return RoomPart<T>(new T(std::forward<Args>(args)...),
                       RoomPartDeleter<T>{[](T* part) { delete part; }});
}

}  // namespace tonalyx
