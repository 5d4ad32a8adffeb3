// Copies of the text screen for readers on other threads and for outputs: whole, or only
// the rows that changed since the copy was last brought up to date.
#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

#include "pc/console.h"

namespace ansiscope {

void ConSnapshot(Console& con, ScreenSnapshot& out) {
  std::unique_lock<std::mutex> lock(con.mutex, std::defer_lock);
  if (con.shared) lock.lock();
  ConCopyScreen(con, out);
}

void ConCopyScreen(const Console& con, ScreenSnapshot& out) {
  if (out.mode != con.mode || out.cells.columns() != con.mode.columns ||
      out.cells.rows() != con.mode.rows) {
    out.Resize(con.mode);
  }
  const size_t row_bytes = static_cast<size_t>(con.mode.columns) * sizeof(Cell);
  for (int r = 0; r < con.mode.rows; ++r)
    std::memcpy(static_cast<void*>(out.cells[r]), ConScreenRow(con, r + 1), row_bytes);
  out.column = static_cast<uint8_t>(con.column);
  out.row = static_cast<uint8_t>(con.row);
  out.attr = con.attr;
  out.version = con.version.load(std::memory_order_acquire);
  out.changes_looked = 0;  // whole, but not by a look that cleared the written rows
}

void ConSnapshotChanges(Console& con, ScreenSnapshot& out, std::vector<uint8_t>& changed) {
  std::unique_lock<std::mutex> lock(con.mutex, std::defer_lock);
  if (con.shared) lock.lock();
  changed.resize(static_cast<size_t>(con.mode.rows));
  if (out.mode != con.mode || out.cells.columns() != con.mode.columns ||
      out.cells.rows() != con.mode.rows) {
    ConCopyScreen(con, out);
    std::fill(changed.begin(), changed.end(), 1);
    for (uint64_t& word : con.rows_written) word = 0;
    out.changes_looked = ++con.changes_looked;
    return;
  }
  const bool up_to_date = out.changes_looked != 0 && out.changes_looked == con.changes_looked;
  const size_t row_bytes = static_cast<size_t>(con.mode.columns) * sizeof(Cell);
  auto compare_row = [&](int r) {
    const Cell* row = ConScreenRow(con, r + 1);
    changed[r] = std::memcmp(out.cells[r], row, row_bytes) != 0;
    if (changed[r]) std::memcpy(static_cast<void*>(out.cells[r]), row, row_bytes);
  };
  if (up_to_date) {
    // Only the rows written since: each written ring row is screen row index - top_row.
    std::fill(changed.begin(), changed.end(), 0);
    const int words = (con.mode.rows + 63) / 64;
    for (int w = 0; w < words; ++w) {
      for (uint64_t bits = con.rows_written[w]; bits != 0; bits &= bits - 1) {
        const int index = 64 * w + std::countr_zero(bits);
        if (index >= con.mode.rows) break;
        const int r =
            index >= con.top_row ? index - con.top_row : index + con.mode.rows - con.top_row;
        compare_row(r);
      }
    }
  } else {
    for (int r = 0; r < con.mode.rows; ++r) compare_row(r);
  }
  for (uint64_t& word : con.rows_written) word = 0;
  out.changes_looked = ++con.changes_looked;
  out.column = static_cast<uint8_t>(con.column);
  out.row = static_cast<uint8_t>(con.row);
  out.attr = con.attr;
  out.version = con.version.load(std::memory_order_acquire);
}

}  // namespace ansiscope
