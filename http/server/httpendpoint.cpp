/*
 * Makes the two endpoint kinds that take their body in pieces, setting the kind together with the
 * one factory that belongs to it.
 */
#include "http/server/httpendpoint.h"

HttpEndpoint HttpEndpoint::stream(HttpStreamFactory factory)
{
    HttpEndpoint endpoint;
    endpoint.m_kind = Kind::Stream;
    endpoint.m_streamFactory = std::move(factory);
    return endpoint;
}

HttpEndpoint HttpEndpoint::multipartForm(MultipartFormFactory factory)
{
    HttpEndpoint endpoint;
    endpoint.m_kind = Kind::MultipartForm;
    endpoint.m_multipartFactory = std::move(factory);
    return endpoint;
}
