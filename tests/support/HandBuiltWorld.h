#pragma once

#include <gtest/gtest.h>

#include "RecordingCanvas.h"
#include "ScriptedRandom.h"
#include "World.h"

// A 12 x 12 grid of 20-pixel cells with no agents from setup; tests place agents by hand and
// script every draw.
class THandBuiltWorld : public testing::Test {
 protected:
  void Build(enclave::TCenterMode Mode = enclave::cmNoCenter, const enclave::TModel& Model = {}) {
    World.SetupWorld(0, 20, Mode, 240, 240, Model, Canvas);
    Canvas.Calls.clear();
    Rng.Reseeds = 0;
  }

  // Places a new agent as if it had been registered on (X, Y) by an earlier step.
  int Place(int Group, int X, int Y, bool Content = false) {
    return World.PutAgent(Group, X, Y, Content);
  }

  TScriptedRandom Rng;
  enclave::TWorld World{Rng};
  TRecordingCanvas Canvas;
};
