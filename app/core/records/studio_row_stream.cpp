#include "studio_row_stream.h"

#include <nv/backend/supabase_client.h>

namespace nv {

StudioRowStream::StudioRowStream(Shape shape, ClientValue& client, state::Readable<QString>& workspaceId,
                                 QObject* parent)
    : QObject(parent), shape_(std::move(shape)), client_(client), workspaceId_(workspaceId) {
    connect(&workspaceId_, &state::Observable::changed, this, &StudioRowStream::restart);
    connect(&client_, &state::Observable::changed, this, &StudioRowStream::restart);
    restart();
}

StudioRowStream::~StudioRowStream() { delete stream_.data(); }

void StudioRowStream::restart() {
    const QString id = workspaceId_.hasError() ? QString() : workspaceId_.peek();
    const auto client = client_.hasError() ? nullptr : client_.peek();
    if (stream_ && id == openFor_ && client == openClient_.lock()) return; // same studio, same client
    delete stream_.data();
    openClient_ = client;
    openFor_ = client ? id : QString();
    if (!openFor_.isEmpty()) {
        stream_ = client->from(shape_.table)
                      .stream({QStringLiteral("id")})
                      .eq(QStringLiteral("workspace_id"), openFor_)
                      .order(shape_.orderColumn, shape_.ascending)
                      .listen(this);
        delivered_ = false;
        connect(stream_, &backend::RowStream::rowsChanged, this, [this](const QList<QJsonObject>& rows) {
            delivered_ = true;
            emit rowsChanged(rows);
        });
        connect(stream_, &backend::RowStream::errorOccurred, this, [this](const backend::BackendError& e) {
            // Rows already shown stay while the backend cannot be reached: the stream reads
            // them again when its connection is back.
            if (delivered_ && e.isNetworkError()) return;
            emit failed(QString::fromUtf8(e.what()));
        });
    }
    emit restarted(openFor_);
}

void StudioRowStream::reload() {
    if (stream_) stream_->reload();
}

} // namespace nv
