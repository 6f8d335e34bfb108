#include "lookup/services/dr_database/dr_database_html.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace lookup::drhtml {

// Bump allocation in blocks of 1 MiB (larger requests get a block of their
// own); nothing is freed before the whole arena goes.
struct Document::Arena {
    static constexpr size_t kBlock = size_t{1} << 20;
    std::vector<std::unique_ptr<std::byte[]>> blocks;
    std::byte* next = nullptr;
    size_t left = 0;

    void* take(size_t size) {
        size = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        if (size > kBlock / 4) {
            blocks.emplace_back(new std::byte[size]);
            return blocks.back().get();
        }
        if (size > left) {
            blocks.emplace_back(new std::byte[kBlock]);
            next = blocks.back().get();
            left = kBlock;
        }
        void* p = next;
        next += size;
        left -= size;
        return p;
    }
};

namespace {

// gumbo's allocator may not throw through C frames: out of memory ends the
// process as malloc's failure would in gumbo's default allocator.
void* arena_allocate(void* arena, size_t size) {
    try {
        return static_cast<Document::Arena*>(arena)->take(size);
    } catch (const std::bad_alloc&) {
        std::abort();
    }
}

void arena_release(void*, void*) {}

}  // namespace

Document::Document(std::string_view html) : arena_(std::make_unique<Arena>()) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &arena_allocate;
    options.deallocator = &arena_release;
    options.userdata = arena_.get();
    options.max_errors = 0;  // the parse errors of a messy page are of no use here
    output_ = gumbo_parse_with_options(&options, html.data(), html.size());
}

Document::~Document() = default;  // the arena takes every node with it

}  // namespace lookup::drhtml
