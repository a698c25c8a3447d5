import { describe, expect, it } from 'vitest'
import { plainNetworkText } from '@/errors/networkText'

const ADVICE = ' Check your network connection and try again.'

describe('a transport failure in plain words', () => {
  it.each([
    [
      'Timeout was reached: Operation timed out after 10000 milliseconds with 0 bytes received',
      'the service did not answer in time.',
    ],
    ['Timeout was reached: nothing moved for 30 seconds', 'the service did not answer in time.'],
    [
      "Couldn't resolve host name: Could not resolve host: api.example.net",
      "the service's address could not be found.",
    ],
    [
      "Couldn't connect to server: Failed to connect to 127.0.0.1 port 9: Connection refused",
      'the service could not be reached.',
    ],
    [
      'SSL peer certificate or SSH remote key was not OK: SSL certificate problem',
      'a secure connection to the service could not be made.',
    ],
    [
      'Server returned nothing (no headers, no data): Empty reply from server',
      'the connection to the service broke off.',
    ],
    ['Failure when receiving data from the peer: Connection reset by peer', 'the connection to the service broke off.'],
    ['Something new', 'the request did not get through.'],
  ])('%s', (detail, plain) => {
    expect(plainNetworkText(`Network Error: ${detail}`)).toBe(`Network Error: ${plain}${ADVICE}`)
  })
})
