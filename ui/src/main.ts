import { bootstrap } from '@/core/bootstrap'
import { views } from '@/views'

void bootstrap({ views })
