// Yaw, pitch and roll of a face; the largest float means "not set". A value.
#pragma once

namespace wtcva {

class FacePose {
public:
  static constexpr float notSetC = 3.4028235e38f;

  FacePose() = default;
  FacePose(const FacePose&) = default;
  void operator=(const FacePose& otherA);
  virtual ~FacePose();

  float GetYawAngle() const { return yawM; }
  float GetPitchAngle() const { return pitchM; }
  float GetRollAngle() const { return rollM; }
  void SetYawAngle(float angleA) { yawM = angleA; }
  void SetPitchAngle(float angleA) { pitchM = angleA; }
  void SetRollAngle(float angleA) { rollM = angleA; }
  void reset();
  // True only when all three angles are set.
  bool isValid() const;

private:
  float yawM = notSetC;
  float pitchM = notSetC;
  float rollM = notSetC;
};

}  // namespace wtcva
