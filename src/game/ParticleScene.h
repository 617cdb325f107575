// Every particle system of the game, enumerated once: the groups they come in (a field or typed
// list of the Game, a global list), and for each group when the frame updates it, in which pass
// of the HDR scene it is drawn and where the device-reset lists take it. The level-play and
// level-select updates, the glow pass and the release and restore lists all walk these groups,
// each in its own order; a new kind of particle system is one more group here.
#pragma once

#include <memory>
#include <type_traits>

#include "game/particles/PSystem.h"

class LineList;

// A callable passed down by reference, so that a walk neither copies nor allocates; it must
// outlive the call it is given to, as a lambda written in the call does. Any callable converts to
// it, so that a walk is called with the lambda itself.
template <class Arg>
class VisitRef {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, VisitRef>>>
  VisitRef(F&& visit)
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(visit)))),
        call_(&Call<std::remove_reference_t<F>>) {}

  void operator()(Arg arg) const { call_(object_, arg); }

 private:
  template <class F>
  static void Call(void* object, Arg arg) {
    (*static_cast<F*>(object))(arg);
  }

  void* object_;
  void (*call_)(void*, Arg);
};

// When the game's frame updates a group.
enum class UpdateStep {
  None,          // not updated
  Level,         // level play, before the planets
  AfterPlanets,  // level play, after the planets have decided the win
  LevelSelect,   // the level-select frame
};

// Where the HDR scene draws a group.
enum class DrawPass {
  None,        // never drawn
  Glow,        // through the glow shaders
  Plain,       // fixed-function, before the line sets
  AfterLines,  // fixed-function, after the line sets: read in the vertex format they leave
};

// How the draw sets the world transform to the identity for a group.
enum class IdentityWorld {
  BeforeEach,   // before each system
  BeforeGroup,  // once before the group, even when it is empty
  Kept,         // not: the transform that the draw before left stays
};

struct ParticleGroup {
  UpdateStep update;
  int updateRank;  // its place among the groups of its step, from 1
  DrawPass pass;
  int drawRank;  // its place among the groups of its pass, from 1
  IdentityWorld world;
  bool levelSelectOnly;  // drawn in game state 10 only
  // Visits the systems of the group in the group's own order: a list in list order, a warp
  // before its exit; a field that is null is left out.
  void (*forEachSystem)(VisitRef<PSystem*> visit);
};

// Every particle system of the game (each keeps its buffer in the default pool), group by group
// in the order of the device-reset lists, which release and restore alike.
void ForEachParticleSystem(VisitRef<PSystem*> visit);

// The systems of one update step, group by group in the step's order.
void ForEachParticleSystem(UpdateStep step, VisitRef<PSystem*> visit);

// The groups that one pass draws in the current game state, in the pass's order.
void ForEachDrawnGroup(DrawPass pass, VisitRef<const ParticleGroup&> visit);

// The line sets that the plain pass draws between DrawPass::Plain and DrawPass::AfterLines, in
// order: the Game's own (the revealed level-select lines, game state 10 only), then every
// planet's outline.
void ForEachDrawnLineSet(VisitRef<LineList*> visit);
