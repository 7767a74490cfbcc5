#pragma once

#include "rest/http/RestRequest.h"

#include <chrono>
#include <filesystem>
#include <functional>

// Uploaded attachments on their way to WhatsApp. Each upload gets a folder of its own inside
// the attachments folder ("RAdivovAnexos"), so two requests sending files of the same name at
// the same time never see each other's file; the file keeps the last component of the client's
// file name. A registered background task deletes the file and its folder after a while, unless
// the program ends its tasks first (exit, logout).
class AttachmentStore
{
public:
    static constexpr std::chrono::minutes kKeep{15};

    // Runs the deletion of an upload folder after keep; the default registers a background
    // task with TControllerTasks that the program's stop event ends early (leaving the file).
    using DeletionScheduler =
        std::function<void(const std::filesystem::path &folder, std::chrono::milliseconds keep)>;

    explicit AttachmentStore(std::filesystem::path folder, std::chrono::milliseconds keep = kKeep,
                             DeletionScheduler scheduler = {});

    // The file name an upload is stored under: the last component of the client's name.
    // Throws ApiError(400, "Nome de arquivo inválido") for an empty, "." or ".." name and for
    // one longer than 255 bytes.
    static std::string storedName(const std::string &clientName);

    // Saves the upload; the path of the stored file. Throws ApiError(400) for a bad name and
    // ApiError(500, reason) when it cannot be saved; the reason names no server path.
    std::filesystem::path store(const RestParam &upload) const;

    // Registers the task that deletes the stored file and its folder after the keep time.
    void scheduleDeletion(const std::filesystem::path &stored) const;

    // At start: removes upload folders older than the keep time left by an earlier run.
    // Never throws; the number of folders removed.
    int removeLeftovers() const;

    const std::filesystem::path &folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::chrono::milliseconds m_keep;
    DeletionScheduler m_scheduler;
};
