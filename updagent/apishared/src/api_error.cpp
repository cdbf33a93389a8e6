#include "updagent/apishared/api_error.h"

namespace updagent::apishared {

ApiError::ApiError(ApiErrorKind kind, std::string message, std::string shortName, updagent::Error nested)
    : kind_(kind), message_(std::move(message)), shortName_(std::move(shortName)), nested_(std::move(nested)) {}

ApiError NewSystemError(std::string message, std::string shortName, updagent::Error nested) {
  return {ApiErrorKind::kSystem, std::move(message), std::move(shortName), std::move(nested)};
}
ApiError NewValidationError(std::string message, std::string shortName, updagent::Error nested) {
  return {ApiErrorKind::kValidation, std::move(message), std::move(shortName), std::move(nested)};
}
ApiError NewBusinessError(std::string message, std::string shortName, updagent::Error nested) {
  return {ApiErrorKind::kBusiness, std::move(message), std::move(shortName), std::move(nested)};
}
ApiError NewCommunicationError(std::string message, std::string shortName, updagent::Error nested) {
  return {ApiErrorKind::kCommunication, std::move(message), std::move(shortName), std::move(nested)};
}

}  // namespace updagent::apishared
