#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

// Memory for large arrays that are filled once and dropped again, such as the text and line table of
// a file being compared. Such an array of a few hundred KiB or more is mapped on its own with
// transparent huge pages asked for, so that the kernel maps it 2 MiB at a time rather than taking a
// fault for every 4 KiB page, which on a virtual machine costs more than filling the page; smaller
// ones come from the heap. Where huge pages are not to be had, the mapping is an ordinary one.
namespace LargeArrayMemory {
// Arrays of at least this many bytes are mapped on their own.
inline constexpr std::size_t kMappedFrom = 256 * 1024;

// bytes of memory (std::bad_alloc when there is none); Free takes the same size.
void* Allocate(std::size_t bytes);
void Free(void* memory, std::size_t bytes) noexcept;
} // namespace LargeArrayMemory

// A standard allocator over LargeArrayMemory. Elements are default-initialised where a container
// value-initialises them, so that resizing an array of plain values does not write it twice.
template<class T> class CLargeArrayAllocator
{
public:
    using value_type = T;

    CLargeArrayAllocator() = default;
    template<class U> CLargeArrayAllocator(const CLargeArrayAllocator<U>&) noexcept { }

    T* allocate(std::size_t count)
    {
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(LargeArrayMemory::Allocate(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) noexcept
    {
        LargeArrayMemory::Free(memory, count * sizeof(T));
    }

    template<class U> void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(at)) U;
    }
    template<class U, class... Args> void construct(U* at, Args&&... args)
    {
        std::construct_at(at, std::forward<Args>(args)...);
    }

    template<class U>
    friend bool operator==(const CLargeArrayAllocator&, const CLargeArrayAllocator<U>&) noexcept
    {
        return true;
    }
};
