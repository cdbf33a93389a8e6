// "createResultPath" (sets, at parse time, the folder below which the saving
// commands write), "createRoi" (registers a region), "createValue"
// (registers a named float or boolean) and "setFaceDataToRoiFactor" (sets,
// at parse time, the registry's face factors).
#pragma once

#include "Command/CreateObject.h"

#include <string>

namespace kqcmd {

class CreateResultPath : public CreateObject {
public:
  explicit CreateResultPath(CommandData* dataA) : CreateObject(dataA) {}
  // Sets the registry's result path and creates its folders; throws without
  // a path (the result path stays as it was).
  void init(const char** attributesA) override;
};

class CreateRoi : public CreateObject {
public:
  explicit CreateRoi(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  std::string roiIdM;
  int topM = 0;
  int leftM = 0;
  int widthM = 0;
  int heightM = 0;
};

class CreateValue : public CreateObject {
public:
  explicit CreateValue(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  // Reads "valueId" and writes it to the debug channel; registers nothing.
  void destroy(const char** attributesA);

private:
  std::string valueIdM;
  float floatValueM = 0.0f;
  bool boolValueM = false;
  int valueTypeM = 0;
};

class SetFaceDataToRoiFactor : public Command {
public:
  explicit SetFaceDataToRoiFactor(CommandData* dataA) : Command(dataA) {}
  // Sets the factors, also when one of them is 0 (which is reported).
  void init(const char** attributesA) override;
  float execute() override { return 1.0f; }
  CommandType type() const override { return commandTypeContainer; }
};

}  // namespace kqcmd
