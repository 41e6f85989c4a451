#include "budget/cell_budget.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>

namespace tessary::budget_internal {
namespace {

constexpr int kMaxChildren = 4;
constexpr uint32_t kNoNode = std::numeric_limits<uint32_t>::max();

// The best choice within a cell using at most a table's index of codes. The
// entry at `cells` holds the same choice, so `cells` names it. In a stage
// table the choice is split between the children merged before the stage's
// child (`before` codes, the previous stage's entry) and that child
// (`last` codes, the child's entry).
struct Entry {
  uint64_t added = 0;  // unit cells held that the cover does not hold
  uint32_t cells = 0;
  uint32_t before = 0;
  uint32_t last = 0;
};

// A code of the cover (a leaf) or a cell where codes of two or more of its
// quarters meet. Its children are the nodes below it in code order; its
// stage i (1 .. child_count - 1) table merges children 0 .. i, and the last
// stage, with the cell taken whole where that is no worse, is its own table.
struct Node {
  CellCode code;
  uint64_t covered = 0;  // unit cells of the cover inside
  uint32_t codes = 0;    // codes of the cover inside
  uint32_t child_count = 0;
  uint32_t children[kMaxChildren] = {};
  uint64_t stages[kMaxChildren - 1] = {};  // offsets in the pool of stages 1 .. child_count - 1
};

// The level of the smallest cell holding two disjoint codes: the quits
// before the first that differs.
int BranchLevel(CellCode a, CellCode b) {
  const int highest_different_bit = std::bit_width(a.id() ^ b.id()) - 1;
  return (CellCode::kPositionBits - 1 - highest_different_bit) / CellCode::kQuitBits;
}

class CellBudget {
 public:
  CellBudget(int nquits, uint32_t max_cells) : nquits_(nquits), max_cells_(max_cells) {
    // Offset 0: the table of every leaf, one code adding nothing.
    pool_.resize(2);
    pool_[1] = {0, 1, 0, 0};
  }

  std::vector<CellCode> Solve(std::span<const CellCode> codes) {
    nodes_.reserve(2 * codes.size());
    const uint32_t root = BuildTree(codes);
    std::vector<CellCode> result;
    EmitNode(root, pool_[TableOf(root) + max_cells_].cells, result);
    return result;
  }

 private:
  uint32_t Cap(uint64_t codes) const {
    return static_cast<uint32_t>(std::min<uint64_t>(max_cells_, codes));
  }

  uint64_t Area(CellCode code) const {
    return uint64_t{1} << (CellCode::kQuitBits * (nquits_ - code.Level()));
  }

  uint32_t AddNode(CellCode code, uint64_t covered, uint32_t codes) {
    nodes_.push_back({code, covered, codes});
    return static_cast<uint32_t>(nodes_.size() - 1);
  }

  void Attach(uint32_t parent, uint32_t child) {
    Node& node = nodes_[parent];
    node.children[node.child_count++] = child;
    node.covered += nodes_[child].covered;
    node.codes += nodes_[child].codes;
  }

  // The tree of leaves and branch cells, built on a stack that holds the
  // path from the root to the last leaf; a node's tables are made when it
  // leaves the stack, after all its children. Returns the root.
  uint32_t BuildTree(std::span<const CellCode> codes) {
    std::vector<uint32_t> path;
    for (std::size_t k = 0; k < codes.size(); ++k) {
      const CellCode code = codes[k];
      if (k > 0) {
        const int branch_level = BranchLevel(codes[k - 1], code);
        uint32_t closed = kNoNode;
        while (!path.empty() && nodes_[path.back()].code.Level() > branch_level) {
          closed = path.back();
          path.pop_back();
          MakeTables(closed);
          if (!path.empty() && nodes_[path.back()].code.Level() >= branch_level) {
            Attach(path.back(), closed);
            closed = kNoNode;
          }
        }
        if (closed != kNoNode) {
          path.push_back(AddNode(code.Ancestor(code.Level() - branch_level), 0, 0));
          Attach(path.back(), closed);
        }
      }
      path.push_back(AddNode(code, Area(code), 1));
    }
    for (; path.size() > 1; path.pop_back()) {
      MakeTables(path.back());
      Attach(path[path.size() - 2], path.back());
    }
    MakeTables(path.back());
    return path.back();
  }

  uint64_t TableOf(uint32_t node) const {
    const Node& n = nodes_[node];
    return n.child_count == 0 ? 0 : n.stages[n.child_count - 2];
  }

  // Offset of stage i's table; stage 0 is child 0's own table.
  uint64_t StageOf(uint32_t node, uint32_t stage) const {
    const Node& n = nodes_[node];
    return stage == 0 ? TableOf(n.children[0]) : n.stages[stage - 1];
  }

  void MakeTables(uint32_t node) {
    const uint32_t child_count = nodes_[node].child_count;
    if (child_count == 0) return;
    uint64_t codes_before = nodes_[nodes_[node].children[0]].codes;
    for (uint32_t stage = 1; stage < child_count; ++stage) {
      const uint32_t child = nodes_[node].children[stage];
      MakeStage(node, stage, codes_before);
      codes_before += nodes_[child].codes;
    }
    TakeWholeWhereNoWorse(node);
  }

  // Stage `stage`: for each k, the best of (at most k - j codes for the
  // children before, at most j for the stage's child) over j.
  void MakeStage(uint32_t node, uint32_t stage, uint64_t codes_before) {
    const uint32_t child = nodes_[node].children[stage];
    const uint32_t cap_before = Cap(codes_before);
    const uint32_t cap_child = Cap(nodes_[child].codes);
    const uint32_t cap = Cap(codes_before + nodes_[child].codes);
    const uint64_t offset = pool_.size();
    pool_.resize(offset + cap + 1);
    nodes_[node].stages[stage - 1] = offset;
    const uint64_t before_table = StageOf(node, stage - 1);
    const uint64_t child_table = TableOf(child);
    for (uint32_t k = stage + 1; k <= cap; ++k) {
      const uint32_t first = k > cap_before ? k - cap_before : 1;
      const uint32_t last = std::min(cap_child, k - stage);
      Entry best;
      for (uint32_t j = first; j <= last; ++j) {
        const Entry& before = pool_[before_table + k - j];
        const Entry& mine = pool_[child_table + j];
        const Entry candidate{before.added + mine.added, before.cells + mine.cells, before.cells,
                              mine.cells};
        if (j == first || Better(node, stage, candidate, best)) best = candidate;
      }
      pool_[offset + k] = best;
    }
  }

  // The node's own table: the cell whole (one code) wherever splitting adds
  // as much or more, and where fewer codes than children are allowed.
  void TakeWholeWhereNoWorse(uint32_t node) {
    const Node& n = nodes_[node];
    const Entry whole{Area(n.code) - n.covered, 1, 0, 0};
    const uint64_t table = TableOf(node);
    const uint32_t cap = Cap(n.codes);
    for (uint32_t k = 1; k <= cap; ++k) {
      Entry& entry = pool_[table + k];
      if (k < n.child_count || whole.added <= entry.added) entry = whole;
    }
  }

  // Fewer cells added, then fewer codes, then the list first in text order.
  bool Better(uint32_t node, uint32_t stage, const Entry& a, const Entry& b) const {
    if (a.added != b.added) return a.added < b.added;
    if (a.cells != b.cells) return a.cells < b.cells;
    return CandidateBefore(node, stage, a, b);
  }

  // Text order of two stage candidates' lists. The lists of one table hold
  // the same codes of the cover, each code in one cell, so neither begins
  // the other: they differ first within the children before or, those
  // being the same, within the stage's child.
  bool CandidateBefore(uint32_t node, uint32_t stage, const Entry& a, const Entry& b) const {
    if (a.before != b.before) return StageBefore(node, stage - 1, a.before, b.before);
    return a.last != b.last && NodeBefore(nodes_[node].children[stage], a.last, b.last);
  }

  // Text order of two different entries (a != b) of a stage table.
  bool StageBefore(uint32_t node, uint32_t stage, uint32_t a, uint32_t b) const {
    if (stage == 0) return NodeBefore(nodes_[node].children[0], a, b);
    const uint64_t table = StageOf(node, stage);
    return CandidateBefore(node, stage, pool_[table + a], pool_[table + b]);
  }

  // Text order of two different entries (a != b) of a node's table: the
  // cell whole (its one code) comes before any code inside it.
  bool NodeBefore(uint32_t node, uint32_t a, uint32_t b) const {
    if (a == 1 || b == 1) return a == 1;
    return StageBefore(node, nodes_[node].child_count - 1, a, b);
  }

  void EmitNode(uint32_t node, uint32_t cells, std::vector<CellCode>& out) const {
    if (cells == 1) {
      out.push_back(nodes_[node].code);
      return;
    }
    EmitStage(node, nodes_[node].child_count - 1, cells, out);
  }

  void EmitStage(uint32_t node, uint32_t stage, uint32_t cells, std::vector<CellCode>& out) const {
    if (stage == 0) {
      EmitNode(nodes_[node].children[0], cells, out);
      return;
    }
    const Entry& entry = pool_[StageOf(node, stage) + cells];
    EmitStage(node, stage - 1, entry.before, out);
    EmitNode(nodes_[node].children[stage], entry.last, out);
  }

  int nquits_;
  uint32_t max_cells_;
  std::vector<Node> nodes_;
  std::vector<Entry> pool_;  // every table, each with an unused entry 0
};

}  // namespace

std::vector<CellCode> CheapestCoarsening(std::span<const CellCode> codes, int nquits,
                                         uint32_t max_cells) {
  return CellBudget(nquits, max_cells).Solve(codes);
}

}  // namespace tessary::budget_internal
