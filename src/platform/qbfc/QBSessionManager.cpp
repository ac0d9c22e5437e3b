#include "platform/qbfc/QBSessionManager.h"

#include <mutex>
#include <stdexcept>

#include "platform/qbfc/CompanyFileProcessor.h"

namespace taxloom::qbfc {

QBSessionManager::QBSessionManager(std::shared_ptr<RequestProcessor> processor) : processor_(std::move(processor)) {
    if (!processor_) throw std::invalid_argument("a session manager needs a request processor");
}

void QBSessionManager::OpenConnection(const std::string& appID, const std::string& appName) {
    if (connected_) throw QBError(hr::kUnexpected, "the connection is already open");
    processor_->openConnection(appID, appName);
    connected_ = true;
}

void QBSessionManager::BeginSession(const std::string& qbFile, ENOpenMode openMode) {
    if (!connected_) throw QBError(hr::kUnexpected, "BeginSession before OpenConnection");
    if (session_) throw QBError(hr::kUnexpected, "a session is already under way");
    processor_->beginSession(qbFile, openMode);
    session_ = true;
}

std::string QBSessionManager::GetCurrentCompanyFileName() {
    if (!session_) throw QBError(hr::kUnexpected, "GetCurrentCompanyFileName without a session");
    return processor_->currentCompanyFileName();
}

std::unique_ptr<IMsgSetRequest> QBSessionManager::CreateMsgSetRequest(const std::string& country, int qbXMLMajorVersion,
                                                                      int qbXMLMinorVersion) {
    try {
        return std::make_unique<IMsgSetRequest>(country, qbXMLMajorVersion, qbXMLMinorVersion);
    } catch (const std::invalid_argument& e) {
        throw QBError(hr::kUnsupportedQbxmlVersion, e.what());
    }
}

std::unique_ptr<IMsgSetResponse> QBSessionManager::DoRequests(const IMsgSetRequest& request) {
    return DoRequests(request, {}, {});
}

std::unique_ptr<IMsgSetResponse> QBSessionManager::DoRequests(const IMsgSetRequest& request,
                                                              const std::function<void(std::size_t)>& arrived,
                                                              const ResponseRowBatch& rows) {
    if (!session_) throw QBError(hr::kUnexpected, "DoRequests without a session");
    std::string xml;
    try {
        xml = request.ToXMLString();
    } catch (const std::invalid_argument& e) {
        throw QBError(hr::kRequestParseError, e.what());
    }
    try {
        ResponseDocument answer = processor_->processRequestArriving(xml, [&](std::uint64_t size) {
            if (arrived) arrived(static_cast<std::size_t>(size));
        });
        xml.clear();
        xml.shrink_to_fit();
        const auto bytes = static_cast<std::size_t>(answer.size());
        auto response = std::make_unique<IMsgSetResponse>(IMsgSetResponse::fromDocument(std::move(answer), rows));
        response->Bytes = bytes;
        return response;
    } catch (const std::bad_alloc&) {
        throw QBError(hr::kOutOfMemory, "not enough memory for the response");
    }
}

void QBSessionManager::SendAhead(const IMsgSetRequest& request) {
    if (!session_) throw QBError(hr::kUnexpected, "SendAhead without a session");
    try {
        processor_->sendAhead(request.ToXMLString());
    } catch (const std::invalid_argument& e) {
        throw QBError(hr::kRequestParseError, e.what());
    }
}

void QBSessionManager::AbandonSession(const std::string& reason) {
    if (session_) processor_->abandonSession(reason);
}

void QBSessionManager::EndSession() {
    if (!session_) throw QBError(hr::kUnexpected, "EndSession without a session");
    session_ = false;  // ended even when the processor fails to say so
    processor_->endSession();
}

void QBSessionManager::CloseConnection() {
    if (!connected_) throw QBError(hr::kUnexpected, "CloseConnection without a connection");
    if (session_) {
        session_ = false;
        try {
            processor_->endSession();
        } catch (const QBError&) {
        }
    }
    connected_ = false;
    processor_->closeConnection();
}

namespace {
std::mutex factoryMutex;
RequestProcessorFactory& factory() {
    static RequestProcessorFactory f;
    return f;
}
}  // namespace

void setRequestProcessorFactory(RequestProcessorFactory f) {
    std::lock_guard<std::mutex> lock(factoryMutex);
    factory() = std::move(f);
}

std::unique_ptr<IQBSessionManager> createQBSessionManager(const std::filesystem::path& tempFolder) {
    RequestProcessorFactory f;
    {
        std::lock_guard<std::mutex> lock(factoryMutex);
        f = factory();
    }
    std::shared_ptr<RequestProcessor> processor;
    if (f) {
        processor = f();
    } else {
        auto companyFile = std::make_shared<CompanyFileProcessor>();
        companyFile->setTempFolder(tempFolder);
        processor = std::move(companyFile);
    }
    return std::make_unique<QBSessionManager>(std::move(processor));
}

ScopedRequestProcessor::ScopedRequestProcessor(std::shared_ptr<RequestProcessor> processor) {
    setRequestProcessorFactory([processor] { return processor; });
}

ScopedRequestProcessor::~ScopedRequestProcessor() { setRequestProcessorFactory(nullptr); }

}  // namespace taxloom::qbfc
