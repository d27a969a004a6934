// The panel over HTTP: the page, the /api/ interface and the stream of events every
// open page shares, behind the Host and Origin guard.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "pc/band_plan.h"
#include "listen_address.h"
#include "pc/sweep.h"

namespace qorax_http
{
class GuardedServer;
class EventStreams;
}

namespace httplib
{
struct Request;
struct Response;
}

namespace qorax::panel
{
class Panel;

class PanelServer
{
public:
    // A file of a few megabytes; a larger upload is refused before it is read.
    static constexpr std::size_t kLongestUpload = 4 << 20;

    // The plan is `bandsName`'s (--bands), the page's and the reports' unless one names
    // another built-in plan. Throws std::runtime_error when the address cannot be had.
    PanelServer(const ListenAddress& at, std::string bandsName, std::vector<Band> bands, Panel& panel,
                qorax_http::EventStreams& events);
    ~PanelServer();
    PanelServer(const PanelServer&) = delete;
    PanelServer& operator=(const PanelServer&) = delete;

    // http://HOST:PORT/
    std::string address() const;

private:
    void route();
    void postSweep(const httplib::Request& request, httplib::Response& response);
    void postTrace(const httplib::Request& request, httplib::Response& response);
    void getTrace(const httplib::Request& request, httplib::Response& response);
    // The figures a writer makes of the trace the request names, as JSON; 422 with the
    // reason when the trace does not allow them.
    void getFigures(const httplib::Request& request, httplib::Response& response,
                    const std::function<void(const Sweep&, const std::string& name, std::ostream&)>& write);
    void getReport(const httplib::Request& request, httplib::Response& response);
    void getTdr(const httplib::Request& request, httplib::Response& response);
    // {"points":[{"hz","swr_low","swr_high"}]}: the SWR one spread of |Γ| either side.
    void getSpread(const httplib::Request& request, httplib::Response& response);
    std::vector<Band> plan(const httplib::Request& request) const;

    ListenAddress at_;
    const std::string bandsName_;
    const std::vector<Band> bands_;
    Panel& panel_;
    qorax_http::EventStreams& events_;
    std::unique_ptr<qorax_http::GuardedServer> server_;
    std::thread thread_;
};
} // namespace qorax::panel
