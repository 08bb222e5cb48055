// The area-sampling table of a world: built once, on the first area sample, by whichever
// thread gets there first.
#include <memory>
#include <mutex>
#include <new>

#include "pf_bit_depth.h"
#include "pf_sampling.h"
#include "u_memory.h"

namespace {

// Builders of different worlds need not wait for each other; a few locks spread them out.
std::mutex& BuildLockFor(const PF_World& world) {
    static std::mutex locks[16];
    // Shifting by 6 puts worlds within the same 64-byte span on one lock, and the modulo picks one
    // of 16: a world at 0x1040 gives 0x41 = 65, so lock 1.
    return locks[(reinterpret_cast<uintptr_t>(&world) >> 6) % 16];
}

void Add(PF_Uint4& sum, const PF_Uint4& cell) {
    sum += cell;
}
void Add(PF_AreaSum64& sum, const PF_AreaSum64& cell) {
    sum = {sum.alpha + cell.alpha, sum.red + cell.red, sum.green + cell.green,
           sum.blue + cell.blue};
}
void Add(PF_PixelDouble& sum, const PF_PixelDouble& cell) {
    sum = {sum.alpha + cell.alpha, sum.red + cell.red, sum.green + cell.green,
           sum.blue + cell.blue};
}

// Each cell (x + 1, y + 1) is the cell above it plus the running sum of row y's texels [0, x]. Row
// 0 and column 0 stay zero, so a box's sum is a difference of four cells.
template <class P>
void Fill(const PF_World& world, PF_AreaTable& table) {
    using Cell = decltype(PF_AreaCellOf(P{}));
    auto* cells = static_cast<Cell*>(table.cells);
    ptrdiff_t stride = table.Stride();
    for (ptrdiff_t x = 0; x < stride; ++x)
        cells[x] = Cell{};
    for (int32_t y = 0; y < table.height; ++y) {
        const P* texels = world.Row<P>(y);
        const Cell* above = cells + y * stride;
        Cell* row = cells + (y + 1) * stride;
        Cell running{};
        row[0] = Cell{};
        for (int32_t x = 0; x < table.width; ++x) {
            Add(running, PF_AreaCellOf(texels[x]));
            // The cell above is copied before the running sum is added, because Add accumulates
            // into its first argument.
            row[x + 1] = above[x + 1];
            Add(row[x + 1], running);
        }
    }
}

template <class P>
std::unique_ptr<PF_AreaTable> Build(const PF_World& world) {
    using Cell = decltype(PF_AreaCellOf(P{}));
    auto table = std::make_unique<PF_AreaTable>();
    table->width = world.width;
    table->height = world.height;
    // (width + 1) × (height + 1) cells: a 4 × 3 world needs 5 × 4 = 20 cells.
    table->bytes = sizeof(Cell) * static_cast<size_t>(table->Stride()) *
                   (static_cast<size_t>(world.height) + 1);
    table->cells = U_AllocatePtr(0, "area table", table->bytes);
    // Throwing before any accounting keeps the accounted bytes matched to the tables that exist.
    if (!table->cells) throw std::bad_alloc();
    U_AccountAllocationEx(table->bytes, 1);
    Fill<P>(world, *table);
    return table;
}

}  // namespace

const PF_AreaTable& PF_BuildAreaTable(const PF_World& world, int16_t bitDepth) {
    std::lock_guard<std::mutex> lock(BuildLockFor(world));
    std::atomic<const PF_AreaTable*>& slot = world.samplingTables.area;
    // This check is repeated under the lock because another thread may have finished the table
    // while this one waited.
    if (const PF_AreaTable* built = slot.load(std::memory_order_acquire)) return *built;
    std::unique_ptr<PF_AreaTable> table =
        PF_DispatchBitDepth(bitDepth, [&]<class P>() { return Build<P>(world); });
    // The release store pairs with the acquire loads of readers, so they see the filled cells.
    slot.store(table.get(), std::memory_order_release);
    return *table.release();
}

void PF_WorldSamplingTables::Free() noexcept {
    // Clearing the slot with exchange frees each table at most once.
    if (const PF_AreaTable* table = area.exchange(nullptr)) {
        U_AccountAllocationEx(table->bytes, 0);
        U_FreePtr(table->cells);
        delete table;
    }
}
