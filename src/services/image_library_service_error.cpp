/*
 * Builds the two service error types on top of LibraryError. Each named factory passes a kind and
 * a path to one private constructor, which derives the base class's kind and its message from that
 * kind before storing the kind and path for comparison. Registered-folder failures become
 * folderAccess errors and the other kinds become refused ones, while the thumbnail error is always
 * a thumbnail error.
 */
#include "services/image_library_service_error.h"

#include <utility>

namespace lorvex {

namespace {

// Gives the fixed Japanese text followed by the path, except for the tag-concept case, whose
// message carries no path.
std::string describe(ImageLibraryServiceError::Kind kind, const std::string& path) {
  using Kind = ImageLibraryServiceError::Kind;
  switch (kind) {
    case Kind::registeredFolderUnavailable:
      return "登録フォルダにアクセスできません: " + path;
    case Kind::registeredFolderMissing:
      return "登録フォルダが見つからなくなりました: " + path;
    case Kind::trashTargetNotIndexed:
      return "インデックスに存在しない画像はゴミ箱に入れられません: " + path;
    case Kind::trashTargetAlreadyMissing:
      return "欠落中の画像はゴミ箱に入れられません: " + path;
    case Kind::trashTargetNotDeleteCandidate:
      return "削除候補ではない画像はゴミ箱に入れられません: " + path;
    case Kind::tagConceptStoreUnavailable:
      return "タグ概念ストアを利用できません";
  }
  // Reached only for a value outside the enumerators, which then gets an empty message.
  return {};
}

// Only the two registered-folder kinds map to folderAccess; trashTargetNotIndexed, for example,
// maps to refused.
LibraryError::Kind errorKindOf(ImageLibraryServiceError::Kind kind) {
  return kind == ImageLibraryServiceError::Kind::registeredFolderUnavailable ||
                 kind == ImageLibraryServiceError::Kind::registeredFolderMissing
             ? LibraryError::Kind::folderAccess
             : LibraryError::Kind::refused;
}

}  // namespace

// The base is initialized before the members, so describe reads path before path_ takes it by
// move.
ImageLibraryServiceError::ImageLibraryServiceError(Kind kind, std::string path)
    : LibraryError(errorKindOf(kind), describe(kind, path)), kind_(kind), path_(std::move(path)) {}

ImageLibraryServiceError ImageLibraryServiceError::registeredFolderUnavailable(std::string path) {
  return {Kind::registeredFolderUnavailable, std::move(path)};
}

ImageLibraryServiceError ImageLibraryServiceError::registeredFolderMissing(std::string path) {
  return {Kind::registeredFolderMissing, std::move(path)};
}

ImageLibraryServiceError ImageLibraryServiceError::trashTargetNotIndexed(std::string path) {
  return {Kind::trashTargetNotIndexed, std::move(path)};
}

ImageLibraryServiceError ImageLibraryServiceError::trashTargetAlreadyMissing(std::string path) {
  return {Kind::trashTargetAlreadyMissing, std::move(path)};
}

ImageLibraryServiceError ImageLibraryServiceError::trashTargetNotDeleteCandidate(std::string path) {
  return {Kind::trashTargetNotDeleteCandidate, std::move(path)};
}

ImageLibraryServiceError ImageLibraryServiceError::tagConceptStoreUnavailable() {
  // An empty path makes any two tag-concept errors compare equal.
  return {Kind::tagConceptStoreUnavailable, {}};
}

// As above, the message is built from path before path_ takes it by move.
ThumbnailGenerationServiceError::ThumbnailGenerationServiceError(std::string path)
    : LibraryError(LibraryError::Kind::thumbnail, "サムネイル生成結果が空でした: " + path),
      path_(std::move(path)) {}

ThumbnailGenerationServiceError ThumbnailGenerationServiceError::generatorReturnedNil(std::string path) {
  return ThumbnailGenerationServiceError(std::move(path));
}

}  // namespace lorvex
