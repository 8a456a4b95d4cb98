#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Canvas.h"

// A canvas that writes down every call, so tests can compare the drawing to the letter:
// "PenWidth(0)", "PenColor(808080)", "BrushColor(B4B4B4)", "Rectangle(0,0,10,10)", ...
// Given a target, it also passes every call on to it, through the canvas interface.
class TRecordingCanvas final : public enclave::TCanvas {
 public:
  TRecordingCanvas() = default;
  explicit TRecordingCanvas(enclave::TCanvas& Target) : Target_(&Target) {}

  std::vector<std::string> Calls;

  void SetPenWidth(int Width) override {
    Calls.push_back("PenWidth(" + std::to_string(Width) + ")");
    if (Target_ != nullptr) Target_->SetPenWidth(Width);
  }
  void SetPenColor(enclave::TColor Color) override {
    Calls.push_back("PenColor(" + Hex(Color) + ")");
    if (Target_ != nullptr) Target_->SetPenColor(Color);
  }
  void SetBrushColor(enclave::TColor Color) override {
    Calls.push_back("BrushColor(" + Hex(Color) + ")");
    if (Target_ != nullptr) Target_->SetBrushColor(Color);
  }
  void Rectangle(int X1, int Y1, int X2, int Y2) override {
    Calls.push_back(Box("Rectangle", X1, Y1, X2, Y2));
    if (Target_ != nullptr) Target_->Rectangle(X1, Y1, X2, Y2);
  }
  void Ellipse(int X1, int Y1, int X2, int Y2) override {
    Calls.push_back(Box("Ellipse", X1, Y1, X2, Y2));
    if (Target_ != nullptr) Target_->Ellipse(X1, Y1, X2, Y2);
  }

  // How many calls start with Prefix ("Ellipse", "Rectangle(0,0", ...).
  long Count(const std::string& Prefix) const {
    return std::count_if(Calls.begin(), Calls.end(),
                         [&Prefix](const std::string& Call) { return Call.rfind(Prefix, 0) == 0; });
  }

  static std::string Hex(enclave::TColor Color) {
    char Text[8];
    std::snprintf(Text, sizeof Text, "%06X", Color & 0xFFFFFFu);
    return Text;
  }
  static std::string Box(const char* Name, int X1, int Y1, int X2, int Y2) {
    return std::string(Name) + "(" + std::to_string(X1) + "," + std::to_string(Y1) + "," +
           std::to_string(X2) + "," + std::to_string(Y2) + ")";
  }

 private:
  enclave::TCanvas* Target_ = nullptr;
};
